#include "memory_storage.h"
#include "session/records.h"
#include "stub_http_server.h"
#include "update/update_check.h"
#include "voice_join.h"
#include "workspace/conversation.h"
#include "workspace/home_screen_state.h"

#include "test_skip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// The workspace state against scripted service replies: selection rules, stale replies,
// ids, sending and the toast queue.
class HomeScreenStateTest : public QObject {
    Q_OBJECT

    static QByteArray json(const QJsonValue &v) {
        // Anything but an array goes through toObject(), which turns a plain value into an empty
        // object, so this is for arrays and objects only.
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    }
    // The id is a QJsonValue so that a test can give it as a number or as text; selectionRules
    // mixes 1 and "2".
    static QJsonObject server(QJsonValue id, QJsonArray channels, QJsonArray voice = {}) {
        return {{"id", id},
                {"name", "S"},
                {"ownerUsername", "ali"},
                {"channels", channels},
                {"voiceChannels", voice}};
    }
    static QJsonObject channel(QJsonValue id, QString name = "genel") {
        return {{"id", id}, {"name", name}};
    }

    // A workspace with a session, booted against the stub with empty lists.
    struct Booted {
        // The stub and the storage come before state, which uses both, so that they are destroyed
        // after it.
        StubHttpServer stub;
        MemoryStorage storage;
        HomeScreenState state;
        // The replies must be queued in the order the boot asks for them. A reply added by a test
        // is fourth at the earliest. The stored token is needed too: without one the boot makes no
        // requests.
        explicit Booted(QJsonArray servers = {}) {
            storage.values = {{"token", "tok"}, {"username", "ali"}, {"isAdmin", "false"}};
            state.setStorage(&storage);
            state.setServiceUrl(stub.url());
            stub.enqueue(200, "{}");                                            // settings
            stub.enqueue(200, R"({"friends":[],"incoming":[],"outgoing":[]})"); // friends
            stub.enqueue(200, json(servers));                                   // servers
        }
        // The five steps are settings, friends, servers, messages and connect. The spy is made
        // before start() so that none is missed; false means they did not all come within 5
        // seconds.
        bool boot() {
            QSignalSpy steps(&state, &HomeScreenState::bootStep);
            state.start();
            return QTest::qWaitFor([&] { return steps.size() == 5; }, 5000);
        }
    };

    // Both references are used across the co_await, so state and outcome must live until the
    // answer is in. While the question is open outcome stays empty, which tells "no answer yet"
    // from a no.
    static QCoro::Task<> ask(HomeScreenState &state, std::optional<bool> &outcome) {
        outcome = co_await state.dialogs()->_confirm("Sil?", "Emin misin?");
    }

private slots:
    void asIdForms_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QJsonValue(12) << "12";
        // 1LL << 40 is 1099511627776, past the 32-bit range; the id must keep its digits and not
        // turn into exponent form.
        QTest::newRow("large number") << QJsonValue(double(1LL << 40)) << "1099511627776";
        QTest::newRow("text") << QJsonValue("a7") << "a7";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("null") << QJsonValue() << QString();
    }
    void asIdForms() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(asId(value), text);
        // QString equality takes null and empty as the same, so null, which here stands for a
        // missing id, is checked on its own.
        QCOMPARE(asId(value).isNull(), text.isNull());
    }

    void noTokenLeavesWorkspaceEmpty() {
        StubHttpServer stub;
        MemoryStorage storage;
        HomeScreenState state;
        state.setStorage(&storage);
        state.setServiceUrl(stub.url());
        state.start();
        QTRY_COMPARE(storage.log, QStringList({"read:token", "read:username", "read:isAdmin"}));
        // The log shows that the reads were asked for, this count that they have finished, so the
        // boot can know the token is missing before the probe request below is made.
        QTRY_COMPARE(storage.finished, 3);
        // A request of the boot would reach the stub before one made after it ended.
        stub.enqueue(200, "[]");
        QVERIFY(QCoro::waitFor(state.service().getServers()).ok());
        QCOMPARE(stub.requests.size(), 1);
        QCOMPARE(stub.requests[0].path, QByteArray("/servers"));
        QVERIFY(!state.socket());
    }

    // The workspace installs the process's push-to-talk hook when it starts and removes it
    // first thing when it goes, a capture still waiting included.
    void pushToTalkHookLivesWithTheWorkspace() {
        QList<std::intptr_t> removed;
        PushToTalk ptt(keys::PttHook::Backend{[](keys::PttHook &) { return std::intptr_t(3); },
                                              [&removed](std::intptr_t h) { removed << h; }});
        std::optional<int> captured = 0;
        {
            Booted w;
            w.state.setPushToTalk(&ptt);
            QVERIFY(!ptt.available());
            QVERIFY(w.boot());
            QVERIFY(ptt.available());
            auto capture = [&]() -> QCoro::Task<> { captured = co_await ptt.captureKey(); };
            capture();
            QVERIFY(ptt.capturing());
        }
        QVERIFY(!ptt.available());
        QCOMPARE(removed, QList<std::intptr_t>{3});
        QCOMPARE(captured, std::nullopt);
    }

    void bootReadsSessionAndLoadsInOrder() {
        Booted w;
        // Without a stored name the boot still goes ahead, under an empty name.
        w.storage.values.remove("username");
        w.storage.values["isAdmin"] = "true";
        QVERIFY(w.boot());
        QCOMPARE(w.state.username(), QString(""));
        QVERIFY(w.state.isAdmin());
        QStringList paths;
        for (const auto &r : w.stub.requests)
            paths << QString::fromLatin1(r.path);
        // No conversation is open, so no messages are fetched.
        QCOMPARE(paths, QStringList({"/settings", "/friends", "/servers"}));
        // Index 1 is the /friends request, which must carry the token read from storage.
        QCOMPARE(w.stub.requests[1].headers.value("authorization"), QByteArray("Bearer tok"));
        // The realtime connection is made, but the stub does not speak it.
        QVERIFY(w.state.socket());
        QVERIFY(!w.state.connected());
    }

    // What the service keeps is loaded and not sent back; each edit of the user's is sent as
    // the whole record, once.
    void editsAreSavedLoadsAreNot() {
        UserSettings settings;
        settings.setPttKeyCode(65);
        settings.setPttEnabled(true);
        settings.setNotificationsEnabled(false);
        Booted w; // the service keeps no settings for the user: the defaults come back
        w.state.setSettings(&settings);
        QVERIFY(w.boot());
        QCOMPARE(settings.pttKeyCode(), std::nullopt);
        QVERIFY(!settings.pttEnabled());
        QVERIFY(settings.notificationsEnabled());
        QStringList lines;
        for (const auto &r : w.stub.requests)
            lines << QString::fromLatin1(r.method + ' ' + r.path);
        QCOMPARE(lines, QStringList({"GET /settings", "GET /friends", "GET /servers"}));

        w.stub.enqueue(200, R"({"mesaj":"Ayarlar kaydedildi"})");
        settings.setNotificationsEnabled(false);
        QTRY_COMPARE(w.stub.requests.size(), 4);
        const auto &save = w.stub.requests.last();
        QCOMPARE(save.method + ' ' + save.path, QByteArray("POST /settings"));
        QCOMPARE(save.headers.value("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(save.body, settings.recordJson());
        QVERIFY(save.body.contains(R"("notifications":false)"));
        // A request made after the edit comes next: the edit was sent once.
        w.stub.enqueue(200, "[]");
        QVERIFY(QCoro::waitFor(w.state.service().getServers()).ok());
        QCOMPARE(w.stub.requests.size(), 5);
        QCOMPARE(w.stub.requests.last().path, QByteArray("/servers"));
    }

    // Two reloads in flight (two notices close together): the older reply, arriving last,
    // must not undo the newer list.
    void lateOlderFriendsReplyIsDropped() {
        Booted w;
        QVERIFY(w.boot());
        w.stub.enqueue({200, R"({"friends":[{"username":"eski"}],"incoming":[],"outgoing":[]})",
                        "application/json", true});
        // The reply above is held until releaseHeld() by its last argument; this one goes out at
        // once, so the newer load finishes first.
        w.stub.enqueue(200, R"({"friends":[{"username":"yeni"}],"incoming":[],"outgoing":[]})");
        bool olderDone = false;
        // The lambda captures nothing, because its closure is gone at the end of this statement
        // while the coroutine is still suspended, and captures would dangle. Parameters live in
        // the coroutine's frame.
        [](FriendsState &friends, bool &done) -> QCoro::Task<> {
            co_await friends._loadFriends();
            done = true;
        }(*w.state.friends(), olderDone);
        // Three requests from the boot and this one: the older load must have claimed the held
        // reply before the newer load starts.
        QTRY_COMPARE(w.stub.requests.size(), 4);
        QCoro::waitFor(w.state.friends()->_loadFriends());
        QCOMPARE(w.state.friends()->records().first().toObject().value("username").toString(),
                 "yeni");
        w.stub.releaseHeld();
        // Set only after the older load has ended, so the checks below look at the list after the
        // late reply was handled.
        QTRY_VERIFY(olderDone);
        QCOMPARE(w.state.friends()->records().size(), 1);
        QCOMPARE(w.state.friends()->records().first().toObject().value("username").toString(),
                 "yeni");
    }

    void friendsReplyOfWrongShapeStopsAtThatField() {
        Booted w;
        QVERIFY(w.boot());
        w.stub.enqueue(
            200,
            R"({"friends":[{"username":"veli","online":true}],"incoming":[{"username":"can"}],"outgoing":[]})");
        // The task is not awaited; it runs on by itself and the next line polls for its result.
        w.state.friends()->_loadFriends();
        QTRY_COMPARE(w.state.friends()->incoming(), QStringList({"can"}));
        QCOMPARE(w.state.friends()->onlineCount(), 1);
        // "incoming" missing: the new friends stay, the request lists keep their content.
        w.stub.enqueue(200, R"({"friends":[{"username":"deniz","online":false}],"outgoing":[]})");
        QSignalSpy changed(w.state.friends(), &FriendsState::friendsChanged);
        w.state.friends()->_loadFriends();
        // The signal is what to wait for here, since the incoming list has the same content before
        // and after and could not show that the reply was handled.
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(w.state.friends()->records().first().toObject().value("username").toString(),
                 "deniz");
        QCOMPARE(w.state.friends()->incoming(), QStringList({"can"}));
        // A refused reply changes nothing.
        w.stub.enqueue(500, "");
        // Run to its end rather than polled, as there is no change to poll for. The six requests
        // counted next are three from the boot and three from this test, so the refused one was
        // really made.
        QCoro::waitFor(w.state.friends()->_loadFriends());
        QCOMPARE(w.stub.requests.size(), 6);
        QCOMPARE(w.state.friends()->records().size(), 1);
        QCOMPARE(w.state.friends()->incoming(), QStringList({"can"}));
    }

    void selectionRules() {
        const QJsonArray servers{server(1, {channel(10), channel(11)},
                                        {QJsonObject{{"id", 5}, {"name", "Ses"}, {"maxUsers", 4}}}),
                                 server("2", {channel(20)})};
        Booted w(servers);
        QVERIFY(w.boot());

        // Open channel 11 of server 1 and join voice channel 5.
        w.stub.enqueue(
            200, R"([{"username":"veli","message":"selam","timestamp":"2026-01-01T10:00:00Z"}])");
        w.state.conversation()->_openServerChannel("1", channel(11));
        QTRY_COMPARE(w.state.conversation()->messages()->count(), 1);
        QCOMPARE(w.state.conversation()->channel(), "ch:11");
        QCOMPARE(w.state.conversation()->_activeChannelName(), "genel");
        QVERIFY(joinVoice(w.state, "5", "Ses"));

        // The open channel is gone: the server stays selected, the conversation closes.
        w.stub.enqueue(200,
                       json(QJsonArray{server(1, {channel(10)},
                                              servers[0].toObject()["voiceChannels"].toArray()),
                                       server("2", {channel(20)})}));
        w.state._loadServers();
        QTRY_VERIFY(w.state.conversation()->channel().isNull());
        QCOMPARE(w.state.conversation()->serverId(), "1");
        QCOMPARE(w.state.conversation()->messages()->count(), 0);
        QCOMPARE(w.state.voice()->voiceChannel(), "vc:5");

        // The voice channel is gone: voice is left, the selection stays.
        w.stub.enqueue(200, json(QJsonArray{server(1, {channel(10)}), server("2", {channel(20)})}));
        w.state._loadServers();
        QTRY_VERIFY(w.state.voice()->voiceChannel().isNull());
        QCOMPARE(w.state.conversation()->serverId(), "1");

        // The selected server is gone: home view, no conversation.
        w.stub.enqueue(200, R"([])");
        w.stub.enqueue(200, R"([])");
        w.state.conversation()->_openServerChannel("1", channel(10));
        QTRY_COMPARE(w.state.conversation()->channel(), "ch:10");
        w.state._loadServers();
        QTRY_VERIFY(w.state.conversation()->serverId().isNull());
        QVERIFY(w.state.conversation()->channel().isNull());
        QVERIFY(w.state.conversation()->dmUser().isNull());
    }

    void movesBetweenConversations() {
        Booted w(QJsonArray{server(1, {channel(10)})});
        QVERIFY(w.boot());
        w.stub.enqueue(200, "[]");
        w.state.conversation()->_openDm("Veli");
        QCOMPARE(w.state.conversation()->channel(), "dm:ali|veli");
        QCOMPARE(w.state.conversation()->dmUser(), "Veli");
        // The fetch uses the lower-cased key, with "|" percent-encoded as %7C, while dmUser()
        // keeps the name as given.
        QTRY_COMPARE(w.stub.requests.last().path, QByteArray("/channels/dm:ali%7Cveli/messages"));
        // Selecting a server keeps the direct conversation on screen.
        w.state.conversation()->selectServer("1");
        QCOMPARE(w.state.conversation()->serverId(), "1");
        QCOMPARE(w.state.conversation()->channel(), "dm:ali|veli");
        // A channel without an id changes nothing and fetches nothing.
        const int before = w.stub.requests.size();
        w.state.conversation()->_openServerChannel("1", QJsonObject{{"name", "x"}});
        QCOMPARE(w.state.conversation()->channel(), "dm:ali|veli");
        // Opening a direct conversation while a server is selected goes to the home view. Its
        // fetch is the next request: none was made for the channel without an id.
        w.stub.enqueue(200, "[]");
        w.state.conversation()->_openDm("can");
        QVERIFY(w.state.conversation()->serverId().isNull());
        QTRY_COMPARE(w.stub.requests.size(), before + 1);
        QCOMPARE(w.stub.requests.last().path, QByteArray("/channels/dm:ali%7Ccan/messages"));
        w.state.conversation()->_openHome();
        QVERIFY(w.state.conversation()->channel().isNull());
    }

    void refusedMessageFetchEmptiesTheList() {
        Booted w(QJsonArray{server(1, {channel(10)})});
        QVERIFY(w.boot());
        w.stub.enqueue(200, R"([{"username":"a","message":"1"}])");
        w.state.conversation()->_openServerChannel("1", channel(10));
        QTRY_COMPARE(w.state.conversation()->messages()->count(), 1);
        w.stub.enqueue(403, R"({"hata":"yok"})");
        // Reloads the channel already on screen. Unlike a refused friends reply, which leaves the
        // lists as they were, a refused history clears the messages.
        w.state.conversation()->_loadMessages();
        QTRY_COMPARE(w.state.conversation()->messages()->count(), 0);
    }

    // A message the history already holds (sent while it was being fetched) is not shown a
    // second time when its event follows. A duplicate is the whole record again: an id reused
    // for another message, or no id at all, adds the message.
    void liveMessageAlreadyInTheHistoryIsSkipped() {
        Booted w(QJsonArray{server(1, {channel(10)})});
        QVERIFY(w.boot());
        w.stub.enqueue(200,
                       R"([{"id":7,"username":"a","message":"1"},{"username":"a","message":"2"}])");
        w.state.conversation()->_openServerChannel("1", channel(10));
        QTRY_COMPARE(w.state.conversation()->messages()->count(), 2);
        const QString key = w.state.conversation()->channel();
        // Feeds in a record as a realtime event would. An undefined id leaves the field out
        // altogether, which is the "no id" case.
        auto live = [&](QJsonValue id, const QString &author, const QString &text) {
            QJsonObject record{{"channel", key}, {"username", author}, {"message", text}};
            if (!id.isUndefined())
                record.insert("id", id);
            w.state.conversation()->onNewMessage(record);
        };
        // Skipped although it has a channel field that the history record lacks, since id, author
        // and text agree. The next call shares just the id and is added.
        live(7, "a", "1");
        live(7, "b", "reused");
        live(8, "b", "new");
        // Repeats a record that itself came in live, so duplicates are looked for among those too,
        // not just in the fetched history.
        live(8, "b", "new");
        live(QJsonValue::Undefined, "b", "no id");
        live(QJsonValue::Undefined, "b", "no id");
        // Differs from the first record in its text and in the type of its id, so it is added.
        live("7", "a", "text id");
        QStringList texts;
        for (int i = 0; i < w.state.conversation()->messages()->count(); ++i)
            texts << w.state.conversation()->messages()->at(i).value("message").toString();
        // Two from the history and five of the seven live ones: the first call and the second
        // "new" were skipped.
        QCOMPARE(texts, QStringList({"1", "2", "reused", "new", "no id", "no id", "text id"}));
        // A new history starts afresh.
        w.stub.enqueue(200, R"([{"id":1,"username":"a","message":"x"}])");
        w.state.conversation()->_loadMessages();
        QTRY_COMPARE(w.state.conversation()->messages()->count(), 1);
        // This record was a duplicate before the reload. The new history holds just id 1, so it is
        // added again and the count goes from 1 to 2.
        live(8, "b", "new");
        QCOMPARE(w.state.conversation()->messages()->count(), 2);
    }

    void staleMessageReplyIsDropped() {
        Booted w(QJsonArray{server(1, {channel(10)})});
        QVERIFY(w.boot());
        w.stub.enqueue(200, "[]");
        w.state.conversation()->_openServerChannel("1", channel(10));
        // Three boot replies and the channel's empty history. Without this wait, the held reply
        // queued next could go to the opening instead of the reload.
        QTRY_COMPARE(w.stub.repliesSent, 4);
        // The channel's next reply is held until the direct conversation's has been shown.
        w.stub.enqueue({200, R"([{"username":"x","message":"kanal"}])", "application/json", true});
        QCoro::Task<> late = w.state.conversation()->_loadMessages();
        // The reload must have reached the first stub before the service address changes below.
        QTRY_COMPARE(w.stub.requests.size(), 5);
        // A second stub answers the direct conversation's fetch, so the held reply stays on the
        // first one and can be released last.
        StubHttpServer other;
        w.state.setServiceUrl(other.url());
        other.enqueue(200, R"([{"username":"veli","message":"dm"}])");
        w.state.conversation()->_openDm("veli");
        QTRY_COMPARE(w.state.conversation()->messages()->count(), 1);
        QCOMPARE(w.state.conversation()->messages()->at(0).value("message").toString(), "dm");
        w.stub.releaseHeld();
        QCoro::waitFor(std::move(late)); // the channel's reply has been handled
        // The fifth reply is the held one: had it not gone out, the unchanged list below would
        // prove nothing.
        QCOMPARE(w.stub.repliesSent, 5);
        QCOMPARE(w.state.conversation()->messages()->count(), 1);
        QCOMPARE(w.state.conversation()->messages()->at(0).value("message").toString(), "dm");
    }

    void sendRefusals() {
        StubHttpServer stub;
        MemoryStorage storage;
        HomeScreenState state;
        // No connection: the text stays.
        state.conversation()->setComposerText("merhaba");
        // start() was not called on this state, so it has no socket to send on.
        state.conversation()->_send();
        QCOMPARE(state.conversation()->composerText(), "merhaba");

        Booted w;
        QVERIFY(w.boot());
        // Blanks only: nothing is sent and the blanks stay.
        w.state.conversation()->setComposerText("   ");
        w.state.conversation()->_send();
        QCOMPARE(w.state.conversation()->composerText(), "   ");
        // No active conversation: the text stays.
        w.state.conversation()->setComposerText("selam");
        w.state.conversation()->_send();
        QCOMPARE(w.state.conversation()->composerText(), "selam");
    }

    void toastsFollowOneAnother() {
        HomeScreenState state;
        ToastQueue *toasts = state.toasts();
        // An empty text is not queued, so "bir" below is the first toast shown.
        state._toast("", true);
        QVERIFY(!toasts->showing());
        state._toast("bir", true);
        state._toast("iki", false);
        state._toast("üç", true);
        // The three toasts were queued in one go: the first shows at once and the others wait
        // their turn, each with its own ok flag.
        QCOMPARE(toasts->text(), "bir");
        QVERIFY(toasts->ok());
        QTRY_COMPARE_WITH_TIMEOUT(toasts->text(), QString("iki"), 4000);
        QVERIFY(!toasts->ok());
        QTRY_COMPARE_WITH_TIMEOUT(toasts->text(), QString("üç"), 4000);
        // The last toast goes away as well once nothing follows it; each 4-second limit has to
        // cover one toast's time on screen.
        QTRY_VERIFY_WITH_TIMEOUT(!toasts->showing(), 4000);
    }

    void confirmAnswers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("yes") << 1 << true;
        QTest::newRow("no") << 0 << false;
        // Closing the question without choosing arrives as -1 and must count as a no, not as any
        // non-zero answer.
        QTest::newRow("dismissed") << -1 << false;
    }
    void confirmAnswers() {
        QFETCH(int, answer);
        QFETCH(bool, result);
        HomeScreenState state;
        QSignalSpy asked(state.dialogs(), &DialogBroker::confirmRequested);
        std::optional<bool> outcome;
        // The coroutine runs up to its first suspension before this call returns, so the request
        // has been emitted by the next line and the spy had to be made earlier.
        ask(state, outcome);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0][0].toString(), "Sil?");
        QVERIFY(!outcome);
        state.dialogs()->resolveConfirm(answer);
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, result);
    }

    // A workspace that goes away with a confirmation open ends the operation waiting on it,
    // which then acts on nothing.
    void confirmEndsWhenTheWorkspaceGoesAway() {
        // Held by pointer so that the test can destroy the workspace in the middle of the
        // operation.
        auto state = std::make_unique<HomeScreenState>();
        QSignalSpy asked(state->dialogs(), &DialogBroker::confirmRequested);
        bool finished = false;
        // After the co_await only done is touched, because by then s refers to a destroyed object.
        [](HomeScreenState &s, bool &done) -> QCoro::Task<> {
            co_await s.actions()->_removeFriendAsked("ayse");
            done = true;
        }(*state, finished);
        QCOMPARE(asked.size(), 1);
        QVERIFY(!finished);
        state.reset();
        // Destroying the state has to resume the waiting coroutine; left suspended, it would never
        // set the flag.
        QTRY_VERIFY(finished);
    }

    // A workspace that goes away while its requests are in flight (the messages of the open
    // conversation, the version check) ends the operations waiting on them as it goes.
    void requestsInFlightEndWhenTheWorkspaceGoesAway() {
        StubHttpServer stub;
        stub.scriptsVersion = true;
        for (int i = 0; i < 3; ++i)
            stub.enqueue({200, "[]", "application/json", true});
        auto state = std::make_unique<HomeScreenState>();
        state->setServiceUrl(stub.url());
        state->conversation()->_openDm("veli");
        bool messagesLoaded = false;
        bool checked = false;
        [](Conversation &c, bool &done) -> QCoro::Task<> {
            co_await c._loadMessages();
            done = true;
        }(*state->conversation(), messagesLoaded);
        [](UpdateCheck &u, bool &done) -> QCoro::Task<> {
            co_await u._checkForUpdate();
            done = true;
        }(*state->update(), checked);
        // All three are held by the service.
        QTRY_COMPARE(stub.requests.size(), 3);
        QVERIFY(!messagesLoaded && !checked);
        state.reset();
        QVERIFY(messagesLoaded);
        QVERIFY(checked);
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included after it, hence the
// include that ends the file.
TAVRI_TEST_GUILESS_MAIN(HomeScreenStateTest)
#include "home_screen_state_test.moc"
