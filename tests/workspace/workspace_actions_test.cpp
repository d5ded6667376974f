/*
 * Runs workspace actions against a local stub HTTP server and checks which requests go out, in
 * what order, and what the conversation, voice, friends and toast states look like afterwards.
 * Each case boots a fresh workspace, queues the replies the action will consume, and only then
 * runs the action, because the stub hands out replies in the order they were queued. Most tables
 * carry the action itself as a column, so one test body serves several actions. Where a test must
 * show that a request was not made, it first sends a probe request, since an empty record alone
 * could just mean that the request had not arrived yet.
 */
#include "memory_storage.h"
#include "stub_http_server.h"
#include "voice_join.h"
#include "workspace/home_screen_state.h"

#include "test_skip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <functional>

// One workspace action, run on a booted workspace.
using Action = std::function<QCoro::Task<>(HomeScreenState &)>;
// Lets the test tables hold an action as a column value and QFETCH take it out again by type.
Q_DECLARE_METATYPE(Action)

// The workspace actions against scripted service replies: the request each one sends, the
// after-effects in their order, and the toasts of success and failure.
class WorkspaceActionsTest : public QObject {
    Q_OBJECT

    static QJsonObject server() {
        // The ids are what the tests lean on: text channel 10 is the open one and 11 the other,
        // voice channel 5 is the one joined and 6 the other. They show up in the state with a
        // prefix, as "ch:10" and "vc:5".
        return {{"id", 1},
                {"name", "Ekip"},
                {"ownerUsername", "ali"},
                {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}},
                                        QJsonObject{{"id", 11}, {"name", "oyun"}}}},
                {"voiceChannels", QJsonArray{QJsonObject{{"id", 5}, {"name", "Ses"}},
                                             QJsonObject{{"id", 6}, {"name", "Öbür"}}}}};
    }
    // The reply to GET /servers is an array, so the single server is wrapped in one.
    static QByteArray servers() {
        return QJsonDocument(QJsonArray{server()}).toJson(QJsonDocument::Compact);
    }

    // A booted workspace of ali with one server, its first text channel open.
    struct Booted {
        // Members are destroyed in reverse order, so the state goes first, while the storage it
        // was given by pointer and the stub it talks to still exist. Keep the state last.
        StubHttpServer stub;
        MemoryStorage storage;
        HomeScreenState state;
        Booted() {
            storage.values = {{"token", "tok"}, {"username", "ali"}, {"isAdmin", "false"}};
            state.setStorage(&storage);
            state.setServiceUrl(stub.url());
            // Queued before start(), in the order boot asks for them: the friend lists come second
            // and the server list third. A request added to boot, or moved within it, needs the
            // same change here.
            stub.enqueue(200, "{}");
            stub.enqueue(200, R"({"friends":[],"incoming":[],"outgoing":[]})");
            stub.enqueue(200, servers());
            // Watching begins before start(), so a step reported during that call is counted too.
            QSignalSpy steps(&state, &HomeScreenState::bootStep);
            state.start();
            QVERIFY(QTest::qWaitFor([&] { return steps.size() == 5; }, 10000));
            stub.enqueue(200, "[]");
            state.conversation()->_openServerChannel("1",
                                                     QJsonObject{{"id", 10}, {"name", "genel"}});
            // Three boot requests and the one made by opening the channel make 4. Waiting for the
            // fourth before clearing the record keeps it from turning up later among an action's
            // own requests, so in the tests requests[0] is the action's first.
            QVERIFY(QTest::qWaitFor([&] { return stub.requests.size() == 4; }, 10000));
            stub.requests.clear();
        }
        // The action is taken by value so that the coroutine holds its own copy while it is
        // suspended. The flag is set only after the awaited action has finished, including
        // whatever the action itself awaits.
        static QCoro::Task<> runTo(HomeScreenState &s, Action a, bool &flag) {
            co_await a(s);
            flag = true;
        }
        // Runs an action to its end.
        bool run(const Action &action) {
            // The task runs on without being kept, as a QCoro task starts at once; the flag tells
            // when it ends. qWaitFor processes events meanwhile, which the network replies need in
            // order to arrive. False means the action did not end within 10 seconds.
            bool done = false;
            runTo(state, action, done);
            return QTest::qWaitFor([&] { return done; }, 10000);
        }
        // A round trip through the service after everything an action started: a request it
        // made would reach the stub before this probe, which is then taken off the record.
        bool barrier() {
            // The probe needs a reply of its own. If an earlier reply is still queued, the probe
            // takes that one instead, so leftovers must also be readable as a server list.
            stub.enqueue(200, "[]");
            if (!QCoro::waitFor(state.service().getServers()).ok())
                return false;
            // The probe must be the last request on record; otherwise removing the last entry
            // would drop one of the action's own requests, so the barrier reports failure.
            if (stub.requests.isEmpty() || stub.requests.last().path != "/servers")
                return false;
            stub.requests.removeLast();
            return true;
        }
        // Method and path joined by a space, as in "GET /servers", so that one comparison covers
        // the number of requests, their targets and their order.
        QStringList requestLines() const {
            QStringList lines;
            for (const auto &r : stub.requests)
                lines << QString::fromLatin1(r.method + ' ' + r.path);
            return lines;
        }
        QString toast() { return state.toasts()->text(); }
        bool toastOk() { return state.toasts()->ok(); }
    };

private slots:
    // Each action sends its one request; on success the server list is reloaded and the open
    // conversation stays.
    void successReloadsServers_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("create server")
            << Action([](HomeScreenState &s) { return s.actions()->_createServer("Oyun gecesi"); })
            << "POST /servers" << QByteArray(R"({"name":"Oyun gecesi"})");
        QTest::newRow("add channel")
            << Action([](HomeScreenState &s) { return s.actions()->_addChannel("1", "duyuru"); })
            << "POST /servers/1/channels" << QByteArray(R"({"name":"duyuru"})");
        QTest::newRow("add voice channel") << Action([](HomeScreenState &s) {
            return s.actions()->_addVoiceChannel("1", "Sohbet", 12);
        }) << "POST /servers/1/voice-channels"
                                           << QByteArray(R"({"maxUsers":12,"name":"Sohbet"})");
        QTest::newRow("delete other channel")
            << Action([](HomeScreenState &s) { return s.actions()->_deleteChannel("1", "11"); })
            << "DELETE /servers/1/channels/11" << QByteArray();
        // Voice channel 6 is deleted while 5 is joined, so the check for "vc:5" shows that
        // deleting another channel does not end the call.
        QTest::newRow("delete other voice channel")
            << Action([](HomeScreenState &s) { return s.actions()->_deleteVoiceChannel("1", "6"); })
            << "DELETE /servers/1/voice-channels/6" << QByteArray();
    }
    void successReloadsServers() {
        QFETCH(Action, action);
        QFETCH(QString, request);
        QFETCH(QByteArray, body);
        Booted w;
        QVERIFY(joinVoice(w.state, "5", "Ses"));
        // The reply carries a "mesaj", yet no toast may show: for these actions the reloaded list
        // is the only sign of success.
        w.stub.enqueue(200, R"({"mesaj":"Tamam","id":9})");
        w.stub.enqueue(200, servers());
        QVERIFY(w.run(action));
        QCOMPARE(w.requestLines(), QStringList({request, "GET /servers"}));
        // Bodies are compared as parsed JSON, so key order and spacing don't matter. The delete
        // rows have an empty body and skip this.
        if (!body.isEmpty())
            QCOMPARE(QJsonDocument::fromJson(w.stub.requests[0].body),
                     QJsonDocument::fromJson(body));
        QCOMPARE(w.state.conversation()->serverId(), "1");
        QCOMPARE(w.state.conversation()->channel(), "ch:10");
        QCOMPARE(w.state.voice()->voiceChannel(), "vc:5");
        QVERIFY(!w.state.toasts()->showing());
    }

    // A refusal or an unreachable service: the failure toast, and nothing else happens.
    void failuresShowToastAndStop_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused with hata")
            << 403 << QByteArray(R"({"hata":"Yetkin yok"})") << "Yetkin yok";
        QTest::newRow("refused without hata") << 500 << QByteArray("{}") << "Bir şeyler ters gitti";
        // Status 200 is not enough: a body that isn't JSON gets the same toast as a service that
        // can't be reached.
        QTest::newRow("unreadable") << 200 << QByteArray("<html>") << "Sunucuya ulaşılamadı";
    }
    void failuresShowToastAndStop() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, toast);
        const QList<Action> actions{
            [](HomeScreenState &s) { return s.actions()->_deleteServer("1"); },
            [](HomeScreenState &s) { return s.actions()->_deleteVoiceChannel("1", "5"); },
            [](HomeScreenState &s) { return s.actions()->_clearChannelMessages("1", "10"); },
            [](HomeScreenState &s) { return s.actions()->_inviteToServer("1", "veli"); },
        };
        // A new workspace for each action, so the single request and the toast can only come from
        // that action and not from the one before it.
        for (const auto &action : actions) {
            Booted w;
            QVERIFY(joinVoice(w.state, "5", "Ses"));
            w.stub.enqueue(status, reply);
            QVERIFY(w.run(action));
            QCOMPARE(w.stub.requests.size(), 1);
            QCOMPARE(w.toast(), toast);
            QVERIFY(!w.toastOk());
            // A failed delete of the joined voice channel keeps the user in it.
            QCOMPARE(w.state.voice()->voiceChannel(), "vc:5");
            QCOMPARE(w.state.conversation()->channel(), "ch:10");
        }
    }

    void deletingJoinedVoiceChannelLeavesVoiceBeforeReload() {
        Booted w;
        QVERIFY(joinVoice(w.state, "5", "Ses"));
        // Starts as a text that is not null, so the final check fails both when no reload was seen
        // and when voice was still joined at that moment.
        QString voiceWhenReloaded = "not reloaded";
        // Connected after boot, so only the reload made by the action is recorded, not boot's own
        // fetch of the list. The voice state is read as the request arrives, before the action can
        // handle the reply.
        connect(&w.stub, &StubHttpServer::requestReceived, this, [&] {
            if (w.stub.requests.last().path == "/servers")
                voiceWhenReloaded = w.state.voice()->voiceChannel();
        });
        w.stub.enqueue(200, R"({"mesaj":"Silindi"})");
        w.stub.enqueue(200, servers());
        QVERIFY(
            w.run([](HomeScreenState &s) { return s.actions()->_deleteVoiceChannel("1", "5"); }));
        QCOMPARE(w.requestLines(),
                 QStringList({"DELETE /servers/1/voice-channels/5", "GET /servers"}));
        QVERIFY(voiceWhenReloaded.isNull());
    }

    void deletingSelectedServerEndsOnHome_data() {
        QTest::addColumn<Action>("action");
        QTest::newRow("delete") << Action(
            [](HomeScreenState &s) { return s.actions()->_deleteServer("1"); });
        QTest::newRow("leave") << Action(
            [](HomeScreenState &s) { return s.actions()->_leaveServer("1"); });
    }
    void deletingSelectedServerEndsOnHome() {
        QFETCH(Action, action);
        Booted w;
        QVERIFY(joinVoice(w.state, "5", "Ses"));
        w.stub.enqueue(200, R"({"mesaj":"Tamam"})");
        // The reloaded list no longer has the server, as after a real delete or leave. The open
        // channel and the joined voice channel both belonged to it, so both must end up null.
        w.stub.enqueue(200, "[]");
        QVERIFY(w.run(action));
        QVERIFY(w.state.conversation()->serverId().isNull());
        QVERIFY(w.state.conversation()->channel().isNull());
        QCOMPARE(w.state.conversation()->messages()->count(), 0);
        QVERIFY(w.state.voice()->voiceChannel().isNull());
    }

    void inviteShowsToastWithoutReload() {
        Booted w;
        w.stub.enqueue(200, R"({"mesaj":"Davet gönderildi"})");
        QVERIFY(w.run([](HomeScreenState &s) { return s.actions()->_inviteToServer("1", "ali"); }));
        QCOMPARE(w.toast(), "ali davet edildi");
        QVERIFY(w.toastOk());
        QCOMPARE(QJsonDocument::fromJson(w.stub.requests[0].body).object(),
                 QJsonObject({{"username", "ali"}}));
        // Only after the probe has come back does the single POST show that no reload followed the
        // invitation.
        QVERIFY(w.barrier());
        QCOMPARE(w.requestLines(), QStringList({"POST /servers/1/invite"}));
    }

    // The toast of a clear is the reply's "mesaj" or the fallback; only the open channel's
    // messages are fetched again.
    void clearingMessages_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("refetch");
        QTest::newRow("open channel, mesaj") << Action([](HomeScreenState &s) {
            return s.actions()->_clearChannelMessages("1", "10");
        }) << QByteArray(R"({"mesaj":"Kanal boşaltıldı"})")
                                             << "Kanal boşaltıldı" << true;
        // Channel 11 is not the open one, so nothing is fetched again, and the empty reply brings
        // out the fallback text.
        QTest::newRow("other channel, no mesaj") << Action([](HomeScreenState &s) {
            return s.actions()->_clearChannelMessages("1", "11");
        }) << QByteArray("{}") << "Kanal temizlendi"
                                                 << false;
        QTest::newRow("user in open channel, no mesaj") << Action([](HomeScreenState &s) {
            return s.actions()->_clearUserMessages("1", "10", "veli");
        }) << QByteArray("{}") << "veli kullanıcısının mesajları silindi"
                                                        << true;
        QTest::newRow("user in other channel, mesaj") << Action([](HomeScreenState &s) {
            return s.actions()->_clearUserMessages("1", "11", "veli");
        }) << QByteArray(R"({"mesaj":"3 mesaj silindi"})")
                                                      << "3 mesaj silindi" << false;
    }
    void clearingMessages() {
        QFETCH(Action, action);
        QFETCH(QByteArray, reply);
        QFETCH(QString, toast);
        QFETCH(bool, refetch);
        Booted w;
        w.stub.enqueue(200, reply);
        // Meant for the refetch. In the rows without one it stays queued and answers the probe
        // instead, which works because both replies are the same empty array.
        w.stub.enqueue(200, "[]");
        QVERIFY(w.run(action));
        QCOMPARE(w.toast(), toast);
        QVERIFY(w.toastOk());
        QVERIFY(w.barrier());
        // The probe is already off the record: 2 is the clear and the refetch, 1 the clear alone.
        QCOMPARE(w.stub.requests.size(), refetch ? 2 : 1);
        // The path is decoded first, so the check holds whether or not the colon in "ch:10" was
        // sent percent-encoded.
        if (refetch)
            QCOMPARE(QUrl::fromPercentEncoding(w.stub.requests[1].path),
                     "/channels/ch:10/messages");
    }

    // Friend actions show "mesaj", else "hata", coloured by the status, and reload the
    // lists after any reply.
    void friendActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("ok");
        QTest::newRow("accept") << "accept" << 200
                                << QByteArray(R"({"mesaj":"Artık arkadaşsınız"})")
                                << "Artık arkadaşsınız" << true;
        // A 404 still reloads the lists; only the toast's text and colour differ from the accepted
        // case.
        QTest::newRow("refused request")
            << "request" << 404 << QByteArray(R"({"hata":"Kullanıcı bulunamadı"})")
            << "Kullanıcı bulunamadı" << false;
    }
    void friendActions() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, toast);
        QFETCH(bool, ok);
        Booted w;
        w.stub.enqueue(status, reply);
        // Boot loaded empty friend lists, so an online count of 1 can only come from this second
        // reply and shows that the reload was applied, not just requested.
        w.stub.enqueue(
            200, R"({"friends":[{"username":"veli","online":true}],"incoming":[],"outgoing":[]})");
        QVERIFY(w.run(
            [action](HomeScreenState &s) { return s.actions()->_friendAction(action, "veli"); }));
        QCOMPARE(w.requestLines(), QStringList({"POST /friends/" + action, "GET /friends"}));
        QCOMPARE(w.toast(), toast);
        QCOMPARE(w.toastOk(), ok);
        QCOMPARE(w.state.friends()->onlineCount(), 1);
    }
};

TAVRI_TEST_MAIN(WorkspaceActionsTest)
#include "workspace_actions_test.moc"
