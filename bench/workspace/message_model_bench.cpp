// Cost of the message list: reading a 100,000-message reply into records (on the reader
// thread) and applying them (on the user-interface thread), next to parsing the same reply
// as a JSON document, and the cost of one live append as the model grows to 1,000 and to
// 100,000 messages, with a list view showing the model. Runs are warmed up and alternated;
// figures are medians. Exits 1 when a goal printed is missed.
#include "workspace/messages/message_history.h"
#include "workspace/messages/message_list_model.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
QJsonObject message(int i) {
    return {{"id", i},
            {"channel", "ch:1"},
            {"username", i % 3 ? "ali" : "veli"},
            {"message", QStringLiteral("mesaj numarası %1, biraz da uzunca bir metin").arg(i)},
            {"timestamp", "2026-12-15T04:40:49.123Z"}};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F> double timeMs(F &&f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// A window with a list view on the model, as the conversation shows it.
struct View {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list;
    explicit View(MessageListModel *model) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nListView { width: 600; height: 800; delegate: Text { "
                          "required property string message; text: message } }",
                          QUrl());
        list.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{"model", QVariant::fromValue(model)}})));
        if (!list) {
            std::fprintf(stderr, "the list view did not load: %s\n",
                         qPrintable(component.errorString()));
            std::exit(2);
        }
        list->setParentItem(window.contentItem());
        window.resize(600, 800);
        window.show();
    }
    // Lets the view lay out what changed, as it would before the next frame (drawing the
    // frame costs the same at any length and is left out).
    void settle() { QMetaObject::invokeMethod(list.get(), "forceLayout"); }
    // Draws a frame and waits for it, so that no frame left over from setting up the view
    // falls into a measurement.
    void frame() {
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, [&] {
            std::fprintf(stderr, "the view drew no frame\n");
            std::exit(2);
        });
        window.update();
        loop.exec();
    }
};

// Microseconds per append while `count` appends grow a viewed model to `size` messages.
double appendUs(int size, int count) {
    MessageListModel model;
    View view(&model);
    QJsonArray initial;
    for (int i = 0; i < size - count; ++i)
        initial.append(message(i));
    // Read as a reply is, which is quicker than adding the records one by one.
    MessageHistory history = readMessageHistory(QJsonDocument(initial).toJson());
    initial = QJsonArray();
    model.reset(std::move(history.messages));
    view.frame();
    std::vector<QJsonObject> live;
    for (int i = size - count; i < size; ++i)
        live.push_back(message(i));
    const double ms = timeMs([&] {
        for (const auto &m : live) {
            model.append(m);
            view.settle();
        }
    });
    if (model.count() != size) {
        std::fprintf(stderr, "the model holds %d messages, not %d\n", model.count(), size);
        std::exit(2);
    }
    return ms * 1e3 / count;
}
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    bool missed = false;

    QJsonArray array;
    for (int i = 0; i < 100000; ++i)
        array.append(message(i));
    const QByteArray body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    array = QJsonArray();
    const auto parse = [&] { (void)QJsonDocument::fromJson(body); };
    std::vector<double> parses, reads, applies;
    const auto load = [&] {
        QElapsedTimer t;
        t.start();
        MessageHistory history = readMessageHistory(body);
        reads.push_back(t.nsecsElapsed() / 1e6);
        if (!history.ok || history.messages.size() != 100000) {
            std::fprintf(stderr, "the reply was not read\n");
            std::exit(2);
        }
        MessageListModel model;
        t.restart();
        model.reset(std::move(history.messages));
        applies.push_back(t.nsecsElapsed() / 1e6);
    };
    parse(); // warm-up: the heap and caches
    load();
    reads.clear();
    applies.clear();
    for (int r = 0; r < 7; ++r) {
        parses.push_back(timeMs(parse));
        load();
    }
    const double parseMs = median(parses), readMs = median(reads), applyMs = median(applies);
    const double readRatio = (readMs + applyMs) / parseMs;
    std::printf("100,000-message reply (%.1f MB), median of 7: JSON document %.1f ms; read into "
                "records %.1f ms (reader thread), applied %.2f ms (interface thread); ratio "
                "%.2f (goal: at most 0.5)\n",
                body.size() / 1e6, parseMs, readMs, applyMs, readRatio);
    missed |= readRatio > 0.5;

    constexpr int appends = 500;
    (void)appendUs(1000, appends); // warm-up
    std::vector<double> small, large;
    for (int r = 0; r < 9; ++r) {
        small.push_back(appendUs(1000, appends));
        large.push_back(appendUs(100000, appends));
    }
    const double smallUs = median(small), largeUs = median(large);
    std::printf("one live append with a list view, median of 9: %.2f us growing to 1,000 "
                "messages, %.2f us growing to 100,000, ratio %.2f (goal: at most 1.3)\n",
                smallUs, largeUs, largeUs / smallUs);
    missed |= largeUs / smallUs > 1.3;
    if (missed)
        std::printf("GOAL MISSED\n");
    return missed ? 1 : 0;
}
