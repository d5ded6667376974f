// A channel of 100,000 messages in the real workspace, offscreen: the time from opening it
// to the first frame that shows it, the memory it adds, the rows alive while the list is
// scrolled from top to bottom page by page, hovering on the way, the rows re-created for
// hovering, the time per page and the process's resident memory. Exits 1 when a goal
// printed is missed.
//   scroll-bench [messages]
#include "workspace_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
long long statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Row delegates currently made by the list (its content item's children that are rows).
int liveRows(QQuickItem *list) {
    auto *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
    int rows = 0;
    for (QQuickItem *child : content->childItems())
        rows += child->isVisible() && child->property("grouped").isValid();
    return rows;
}
// The history reply of `total` messages. Its text is written directly: a QJsonArray of
// this size held by the benchmark itself would weigh on the figures.
QByteArray historyReply(int total) {
    QByteArray reply = "[";
    const char *authors[] = {"ali", "ali", "veli", "ayse", "ayse", "ayse", "can"};
    for (int i = 0; i < total; ++i) {
        const QString body = i % 5 == 0 ? QStringLiteral("Mesaj %1: biraz daha uzun bir satır, "
                                                         "pencerenin genişliğinde kırılsın diye "
                                                         "yazılmış bir cümle ve devamı.")
                                              .arg(i)
                                        : QStringLiteral("Mesaj %1").arg(i);
        reply += (i ? ",{" : "{") + QByteArray(R"("username":")") + authors[i % 7] +
                 R"(","message":")" + body.toUtf8() + R"(","timestamp":"2024-05-10T17:)" +
                 QByteArray::number(i % 60).rightJustified(2, '0') + ":00Z\"}";
    }
    reply += ']';
    return reply;
}
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    const int total = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    const QJsonObject server{{"id", 1},
                             {"name", "Tavri Kahvesi"},
                             {"ownerUsername", "ali"},
                             {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}}};

    WorkspaceFixture w;
    if (!w.open(QStringLiteral("ali"), friendsReply({}), QJsonArray{server})) {
        std::fprintf(stderr, "the workspace did not boot\n");
        return 1;
    }
    auto *list = w.item(QStringLiteral("messageList"));
    auto *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
    int childChanges = 0;
    QObject::connect(content, &QQuickItem::childrenChanged, [&] { ++childChanges; });
    // Opens the channel and times it from the click to the first frame drawn once the list
    // holds every message (the reply travels, is read and applied); then waits for the
    // scroll to the newest message. -1 when something did not happen.
    const auto openChannel = [&]() -> double {
        // Only the stub holds the reply, as only the network would.
        w.stub.enqueue(200, historyReply(total));
        QElapsedTimer load;
        double loadMs = -1;
        QObject frames;
        QObject::connect(w.app->window(), &QQuickWindow::frameSwapped, &frames, [&] {
            if (loadMs < 0 && list->property("count").toInt() == total)
                loadMs = load.nsecsElapsed() / 1e6;
        });
        load.start();
        w.state->conversation()->openServerChannel(QStringLiteral("1"),
                                                   {{QStringLiteral("id"), 10}});
        if (!QTest::qWaitFor([&] { return loadMs >= 0; }, 120000)) {
            std::fprintf(stderr, "the messages were not shown\n");
            return -1;
        }
        if (!QTest::qWaitFor(
                [&] {
                    return list->property("atYEnd").toBool() && !WorkspaceFixture::animating(list);
                },
                30000)) {
            std::fprintf(stderr, "the list did not scroll to its end\n");
            return -1;
        }
        return loadMs;
    };

    const long long before = statusKb("VmRSS:");
    std::vector<double> loads{openChannel()};
    const long long opened = statusKb("VmRSS:");
    const int changesOnOpen = childChanges;
    // The same again from the home view, for a steadier time figure.
    for (int i = 0; i < 4 && loads.back() >= 0; ++i) {
        w.state->conversation()->_openHome();
        w.settle();
        loads.push_back(openChannel());
    }
    if (*std::min_element(loads.begin(), loads.end()) < 0)
        return 1;
    const double firstLoadMs = loads.front();
    std::sort(loads.begin(), loads.end());
    const double loadMs = loads[loads.size() / 2];

    // From the top to the bottom, one viewport at a time, the pointer over the list.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QCoreApplication::processEvents();
    const QPoint over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    const double page = list->height();
    int maxRows = 0, minRows = 1 << 30, pages = 0;
    int recreatedOnHover = 0;
    std::vector<double> pageMs;
    QElapsedTimer clock;
    while (true) {
        clock.restart();
        const double y = list->property("contentY").toDouble();
        list->setProperty("contentY", y + page);
        QCoreApplication::processEvents();
        // Rows that left the view are deleted as the running event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.app->window()->grabWindow(); // a real frame
        pageMs.push_back(clock.nsecsElapsed() / 1e6);
        ++pages;
        const int rows = liveRows(list);
        maxRows = std::max(maxRows, rows);
        minRows = std::min(minRows, rows);
        if (pages % 50 == 0) {
            // Hovering keeps the rows in view as they are.
            const auto rowsBefore = content->childItems();
            QTest::mouseMove(w.app->window(), over + QPoint(0, pages % 100 ? 20 : -20));
            QCoreApplication::processEvents();
            w.app->window()->grabWindow();
            // Only rows in view count: the list may still be filling its cache buffer above
            // and below the view, which is not the hover's doing.
            const double top = list->property("contentY").toDouble();
            for (QQuickItem *r : content->childItems())
                recreatedOnHover += !rowsBefore.contains(r) && r->isVisible() &&
                                    r->y() + r->height() > top && r->y() < top + page;
        }
        if (list->property("atYEnd").toBool() || pages > total)
            break;
    }
    std::sort(pageMs.begin(), pageMs.end());
    const double median = pageMs[pageMs.size() / 2];
    const double p95 = pageMs[std::min(pageMs.size() - 1, pageMs.size() * 95 / 100)];

    const double addedMb = (opened - before) / 1024.0;
    const long long peakMb = statusKb("VmHWM:") / 1024;
    std::printf("messages            %d\n", total);
    std::printf("load and first show median of %zu %.0f ms, first %.0f ms (goal: under 250 ms)\n",
                loads.size(), loadMs, firstLoadMs);
    std::printf("pages scrolled      %d (viewport %.0f px)\n", pages, page);
    std::printf("rows built or freed while opening at the end: %d\n", changesOnOpen);
    std::printf("rows alive          min %d, max %d\n", minRows, maxRows);
    std::printf("rows re-created by hovering %d\n", recreatedOnHover);
    std::printf("page step + frame   median %.2f ms, p95 %.2f ms\n", median, p95);
    std::printf("memory added by the open channel %.1f MB, %.0f bytes a message (goal: at most "
                "30 MB)\n",
                addedMb, (opened - before) * 1024.0 / total);
    const double workspaceMb = before / 1024.0;
    std::printf("workspace before any channel %.1f MB resident (goal: under 60 MB)\n", workspaceMb);
    std::printf("resident memory     %lld MB with the channel open, %lld MB after the scroll, "
                "peak %lld MB (goal: under 150 MB)\n",
                opened / 1024, statusKb("VmRSS:") / 1024, peakMb);
    const bool missed = loadMs >= 250 || addedMb > 30 || peakMb >= 150 || workspaceMb >= 60;
    if (missed)
        std::printf("GOAL MISSED\n");
    return missed ? 1 : 0;
}
