// The real workspace offscreen with 500 friends and a 16-member voice channel joined. Each
// step is one presence update (a friend goes offline or comes back) or one volume change;
// its UI-thread time runs from the event to the end of the frame's synchronisation (the
// handler, the bindings, the rows, the layout and the hand-over to the scene graph; drawing
// the pixels is the render thread's work on a real display and is printed apart). Also
// printed: the member rows made or destroyed per step.
//   member-panel-bench [steps]
#include "voice_join.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
struct Figures {
    std::vector<double> uiMs, frameMs;
    int rowsMade = 0;
    void print(const char *what) {
        std::sort(uiMs.begin(), uiMs.end());
        std::sort(frameMs.begin(), frameMs.end());
        const auto at = [](const std::vector<double> &v, int pct) {
            return v[std::min(v.size() - 1, v.size() * size_t(pct) / 100)];
        };
        std::printf("%-16s UI thread median %.2f ms, p95 %.2f ms, max %.2f ms; whole frame "
                    "with software drawing median %.2f ms; rows made or freed %.2f per step\n",
                    what, at(uiMs, 50), at(uiMs, 95), uiMs.back(), at(frameMs, 50),
                    double(rowsMade) / double(uiMs.size()));
    }
    double p95() const {
        std::vector<double> v = uiMs;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * 95 / 100)];
    }
};
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    QJsonArray friends;
    QStringList names;
    for (int i = 0; i < 500; ++i) {
        names << u"arkadas%1"_s.arg(i, 3, 10, QChar(u'0'));
        friends.append(QJsonObject{{"username", names.last()}, {"online", i % 2 == 0}});
    }
    const QJsonObject server{
        {"id", 1},
        {"name", "ekip"},
        {"ownerUsername", "ali"},
        {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}},
        {"voiceChannels",
         QJsonArray{QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 16}}}}};

    WorkspaceFixture w;
    if (!w.open(u"ali"_s, friendsReply(friends), QJsonArray{server})) {
        std::fprintf(stderr, "the workspace did not boot\n");
        return 1;
    }
    VoiceSession *voice = w.state->voice();
    QStringList occupants{u"ali"_s};
    for (int i = 0; i < 15; ++i)
        occupants << names[i * 2];
    if (!joinVoice(*w.state, u"5"_s, u"Sohbet"_s)) {
        std::fprintf(stderr, "the voice channel was not joined\n");
        return 1;
    }
    voice->onVoiceChannelUpdate(
        QJsonObject{{"voiceChannel", "vc:5"}, {"users", QJsonArray::fromStringList(occupants)}});
    QQuickWindow *window = w.app->window();
    window->grabWindow();

    auto *list = w.item(u"memberList"_s);
    auto *content = list ? qvariant_cast<QQuickItem *>(list->property("contentItem")) : nullptr;
    if (!content) {
        std::fprintf(stderr, "no member list\n");
        return 1;
    }
    // The online section in view, so the rows that change are drawn.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, int(occupants.size()) + 2),
                              Q_ARG(int, 1 /* ListView.Beginning */));
    window->grabWindow();
    int made = 0;
    QObject::connect(content, &QQuickItem::childrenChanged, [&] { ++made; });
    QElapsedTimer clock;
    double synced = 0;
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [&] { synced = clock.nsecsElapsed() / 1e6; }, Qt::DirectConnection);

    // One step: the change, the events it posted, one frame.
    const auto step = [&](Figures &figures, const std::function<void()> &change) {
        made = 0;
        synced = -1;
        clock.start();
        change();
        QCoreApplication::processEvents();
        window->grabWindow();
        figures.frameMs.push_back(clock.nsecsElapsed() / 1e6);
        figures.uiMs.push_back(synced);
        figures.rowsMade += made;
    };

    // A friend in view goes offline, then comes back.
    QSet<QString> online;
    for (int i = 0; i < 500; i += 2)
        online.insert(names[i]);
    Figures presence;
    for (int i = 0; i < steps; ++i) {
        const QString who = names[(i % 10) * 2];
        step(presence, [&] {
            if (i % 2 == 0)
                online.remove(who);
            else
                online.insert(who);
            QJsonArray payload;
            for (const QString &n : online)
                payload.append(n);
            w.state->friends()->onOnlineUsers(payload);
        });
    }
    Figures volume;
    for (int i = 0; i < steps; ++i)
        step(volume, [&] { voice->setPeerVolume(occupants[1 + i % 15], (i % 21) / 10.0); });

    std::printf("member panel: 500 friends, %d in voice, %d steps each\n", int(occupants.size()),
                steps);
    presence.print("presence update");
    volume.print("volume change");
    std::printf("goal: UI thread p95 under 4 ms for each\n");
    if (presence.p95() >= 4 || volume.p95() >= 4) {
        std::printf("GOAL MISSED\n");
        return 1;
    }
    return 0;
}
