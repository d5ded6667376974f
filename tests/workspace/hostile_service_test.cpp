// The workspace against a service that misbehaves: list-change notices in floods, realtime
// frames far past any real event, list replies that never end. The workspace must stay
// bounded, keep its lists and come back.
#include "hostile_workspace.h"

#include <QTest>

using Body = HostileService::Body;

class HostileServiceTest : public QObject {
    Q_OBJECT

    // One list as the tests drive it: its notice, its path, the requests made for it, what
    // the workspace shows of it and a reply naming its first entry.
    struct ListUnderTest {
        QString event;
        QByteArray path;
        bool friends;
        int requests(HostileWorkspace &w) const {
            return friends ? w.service.figures().friendsRequests.load()
                           : w.service.figures().serversRequests.load();
        }
        QString shown(const HostileWorkspace &w) const {
            return friends ? w.firstFriend() : w.firstServerName();
        }
        QByteArray reply(const QString &name) const {
            return friends ? HostileWorkspace::friendsOf({"veli", name})
                           : HostileWorkspace::serversNamed(name);
        }
    };
    static void listColumn() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("friends");
    }
    static ListUnderTest fetchList() {
        QFETCH(QString, event);
        QFETCH(QByteArray, path);
        QFETCH(bool, friends);
        return {event, path, friends};
    }
    static QString secondFriend(const HostileWorkspace &w) {
        const QJsonArray &records = w.state->friends()->records();
        return records.size() < 2 ? QString()
                                  : records.at(1).toObject().value("username").toString();
    }
    // What the list holds now, as named by ListUnderTest::reply() ("" for the boot's list).
    static QString current(const ListUnderTest &list, const HostileWorkspace &w) {
        if (list.friends)
            return secondFriend(w);
        const QString name = w.firstServerName();
        return name == u"Tavri" ? QString() : name;
    }

private slots:
    void noticeFloodCostsOneMoreLoad_data() {
        listColumn();
        QTest::newRow("friends") << "friend_list_updated" << QByteArray("/friends") << true;
        QTest::newRow("servers") << "server_list_updated" << QByteArray("/servers") << false;
    }
    // While a load of the list waits on the service, 20,000 notices of that list arrive: they
    // cost one more load after it, which brings the latest list, and nothing else is owed.
    void noticeFloodCostsOneMoreLoad() {
        const ListUnderTest list = fetchList();
        HostileWorkspace w;
        QVERIFY(w.boot());
        const int booted = list.requests(w);
        QCOMPARE(booted, 1);

        w.service.setRoute(list.path, {Body::Json, list.reply("eski"), 200, true});
        w.service.sendEvent(list.event, QJsonObject());
        QTRY_COMPARE(list.requests(w), booted + 1);
        w.service.flood({list.event}, 20000, 20000);
        QVERIFY(w.realtimeBarrier());
        QCOMPARE(w.service.figures().floodSent.load(), 20000);
        QCOMPARE(list.requests(w), booted + 1);

        w.service.setRoute(list.path, {Body::Json, list.reply("yeni")});
        w.service.releaseHeld();
        QTRY_COMPARE(current(list, w), u"yeni");
        QCOMPARE(list.requests(w), booted + 2);

        // With no load running, a notice costs one load, as before the flood.
        w.service.setRoute(list.path, {Body::Json, list.reply("son")});
        w.service.sendEvent(list.event, QJsonObject());
        QTRY_COMPARE(current(list, w), u"son");
        QVERIFY(w.realtimeBarrier());
        QCOMPARE(list.requests(w), booted + 3);
    }

    // Notices that come while a load started by the user's own action runs are owed one load
    // too; the action's load is never merged into an earlier one, since it must see the change
    // the action made.
    void noticeDuringAnActionsLoad() {
        HostileWorkspace w;
        QVERIFY(w.boot());
        const ListUnderTest list{"server_list_updated", "/servers", false};
        w.service.setRoute("/servers", {Body::Json, list.reply("eylem"), 200, true});
        bool actionDone = false;
        [](HomeScreenState &state, bool &done) -> QCoro::Task<> {
            co_await state._loadServers();
            done = true;
        }(*w.state, actionDone);
        QTRY_COMPARE(list.requests(w), 2);
        w.service.flood({list.event}, 50, 50);
        QVERIFY(w.realtimeBarrier());
        QCOMPARE(list.requests(w), 2);
        w.service.setRoute("/servers", {Body::Json, list.reply("bildirim")});
        w.service.releaseHeld();
        QTRY_VERIFY(actionDone);
        QTRY_COMPARE(current(list, w), u"bildirim");
        QCOMPARE(list.requests(w), 3);
    }

    void oversizedRealtimeMessageReconnects_data() {
        QTest::addColumn<bool>("fragmented");
        QTest::newRow("one frame of 60 MB") << false;
        QTest::newRow("a message of 60 MB in fragments") << true;
    }
    // The connection is dropped long before the message could be taken whole, and comes back
    // as after any loss; events flow again on the new session.
    void oversizedRealtimeMessageReconnects() {
        QFETCH(bool, fragmented);
        HostileWorkspace w;
        QVERIFY(w.boot());
        constexpr qint64 declared = 60'000'000;
        w.service.sendOversized(declared, fragmented);
        QTRY_VERIFY_WITH_TIMEOUT(w.service.figures().sessions.load() == 2 && w.state->connected(),
                                 20000);
        // Dropped before the service had sent it all (how far it got depends on the system's
        // socket buffers; the client's memory is the benchmark's).
        QVERIFY(w.service.figures().oversizedCut);
        QVERIFY(w.realtimeBarrier());
    }

    void endlessListReplyFailsSilently_data() {
        listColumn();
        QTest::addColumn<int>("body");
        const auto rows = [](const char *name, QString event, QByteArray path, bool friends) {
            QTest::newRow(qPrintable(QStringLiteral("%1, never ending").arg(name)))
                << event << path << friends << int(Body::Endless);
            QTest::newRow(qPrintable(QStringLiteral("%1, a terabyte declared").arg(name)))
                << event << path << friends << int(Body::Declared);
        };
        rows("friends", "friend_list_updated", "/friends", true);
        rows("servers", "server_list_updated", "/servers", false);
    }
    // A reply past its limit is cut by the client; the list stays as it was, nothing is shown,
    // and the next notice loads the list again.
    void endlessListReplyFailsSilently() {
        const ListUnderTest list = fetchList();
        QFETCH(int, body);
        HostileWorkspace w;
        QVERIFY(w.boot());
        const QString before = list.shown(w);
        QVERIFY(!before.isEmpty());
        HostileService::Route route;
        route.body = Body(body);
        w.service.setRoute(list.path, route);
        w.service.sendEvent(list.event, QJsonObject());
        QTRY_COMPARE_WITH_TIMEOUT(w.service.figures().repliesCutByClient.load(), 1, 30000);
        QVERIFY(w.realtimeBarrier());
        QCOMPARE(list.shown(w), before);
        QCOMPARE(current(list, w), QString());
        QVERIFY(!w.state->toasts()->showing());

        w.service.setRoute(list.path, {Body::Json, list.reply("sonra")});
        w.service.sendEvent(list.event, QJsonObject());
        QTRY_COMPARE(current(list, w), u"sonra");
    }
};

QTEST_MAIN(HostileServiceTest)
#include "hostile_service_test.moc"
