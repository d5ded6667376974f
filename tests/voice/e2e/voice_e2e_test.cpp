// Our workspaces in one voice channel through the reference service, with the GStreamer
// engine on synthetic audio: each member's microphone is a tone of its own, and each
// member's output is measured for the tones of all the others.
#include "media_test_support.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "test_skip.h"
#include "workspace/home_screen_state.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The workspace is given plain pointers to storage and settings, so state is declared after both:
// members are destroyed in reverse order, and the workspace goes first.
struct Member {
    QString name;
    int toneHz = 0;
    MemoryStorage storage;
    UserSettings settings;
    std::shared_ptr<mediatest::ToneMeter> meter = std::make_shared<mediatest::ToneMeter>();
    std::unique_ptr<HomeScreenState> state;
    int offers = 0; // connections this member made as the offering side

    VoiceSession *voice() const { return state->voice(); }
    bool hears(const Member &other) const { return meter->hears(other.toneHz); }
};

} // namespace

// Both tests share one running service but build their own members, server and channel. A member
// is made by open(), brought in by admit() unless it owns the server, and put in a channel by
// join(); the meters then tell who hears whom.
class VoiceE2ETest : public QObject {
    Q_OBJECT

    ReferenceService service;
    // Each test sets this before calling admit(), which invites into it.
    QString serverId;
    QString voiceId;
    QString voiceId2;
    // Held by pointer so that the references open() returns stay valid when the vector grows.
    std::vector<std::unique_ptr<Member>> members;
    // Not reset between tests: the service keeps running, so the second test's accounts must not
    // reuse the first one's names. The first test takes ses1 to ses3, the second goes on with
    // ses4.
    int nextUser = 0;

    // Makes the account and its workspace but does not start it; the caller or admit() does that
    // once the server side is ready.
    Member &open(int toneHz) {
        auto m = std::make_unique<Member>();
        m->name = u"ses%1"_s.arg(++nextUser);
        m->toneHz = toneHz;
        const QString token = service.createUser(m->name);
        m->storage.values = {
            {u"token"_s, token}, {u"username"_s, m->name}, {u"isAdmin"_s, u"false"_s}};
        m->settings.loadMic(u"synthetic-tone-%1"_s.arg(toneHz), QString());
        m->state = std::make_unique<HomeScreenState>();
        m->state->setStorage(&m->storage);
        m->state->setServiceUrl(service.url());
        m->state->setSettings(&m->settings);
        MediaEngineConfig config;
        config.syntheticAudio = true;
        config.iceLocalAddresses = {u"127.0.0.1"_s};
        auto engine = std::make_unique<GstMediaEngine>(config);
        // The tap shares ownership of the meter, so the meter lives as long as the engine may
        // still feed it.
        engine->setOutputTap(
            [meter = m->meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
        m->state->setMediaEngine(std::move(engine));
        // The raw pointer outlasts the move below, since moving the unique_ptr leaves the Member
        // where it is. The flag adds 1 when this side offers and 0 when it answers.
        connect(m->state->voice(), &VoiceSession::peerMade, this,
                [raw = m.get()](const QString &, bool offer) { raw->offers += offer; });
        members.push_back(std::move(m));
        return *members.back();
    }

    // The owner of the channels befriends and invites the member; then the member boots.
    bool admit(Member &owner, Member &m) {
        const QString ownerToken = owner.storage.values[u"token"_s];
        const QString token = m.storage.values[u"token"_s];
        // The three requests run in this order and stop at the first that fails, in which case the
        // workspace is not started.
        if (!service.post(u"/friends/request"_s, {{u"username"_s, m.name}}, ownerToken) ||
            !service.post(u"/friends/accept"_s, {{u"username"_s, owner.name}}, token) ||
            !service.post(u"/servers/%1/invite"_s.arg(serverId), {{u"username"_s, m.name}},
                          ownerToken))
            return false;
        m.state->start();
        return QTest::qWaitFor([&] { return m.state->connected(); }, 15000);
    }

    // Checks both directions of every pair in the same poll, so three members need six matches at
    // once.
    bool allHearEachOther(const QList<Member *> &group) {
        return mediatest::waitUntil(
            [&] {
                for (Member *a : group)
                    for (Member *b : group)
                        if (a != b && !a->hears(*b))
                            return false;
                return true;
            },
            20000);
    }

    void join(Member &m, const QString &id) {
        QCoro::waitFor(m.voice()->_joinVoice(id, u"Sohbet"_s));
        QVERIFY(m.voice()->inVoice());
    }

private slots:
    void initTestCase() {
        if (const QString why = ReferenceService::unavailableReason(); !why.isEmpty())
            TAVRI_SKIP(why);
        QVERIFY(service.start());
    }

    // Runs after each test function, a failed one included, so no workspace from one test is still
    // in a channel during the next.
    void cleanup() { members.clear(); }

    void threeMembersHearEachOtherLeaveAndRejoin() {
        Member &a = open(440);
        const QString tokenA = a.storage.values[u"token"_s];
        const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Oyun"_s}}, tokenA);
        QVERIFY(server);
        serverId = QString::number(server->value(u"id"_s).toInteger());
        const auto vc = service.post(u"/servers/%1/voice-channels"_s.arg(serverId),
                                     {{u"name"_s, u"Sohbet"_s}, {u"maxUsers"_s, 8}}, tokenA);
        QVERIFY(vc);
        voiceId = QString::number(vc->value(u"id"_s).toInteger());
        a.state->start();
        QVERIFY(QTest::qWaitFor([&] { return a.state->connected(); }, 15000));
        Member &b = open(660);
        Member &c = open(1000);
        QVERIFY(admit(a, b));
        QVERIFY(admit(a, c));

        // The order of joining decides who offers: a finds nobody, b finds a, and c finds both a
        // and b, which gives the counts 0, 1 and 2 checked below.
        join(a, voiceId);
        join(b, voiceId);
        QVERIFY2(allHearEachOther({&a, &b}), "two members do not hear each other");
        join(c, voiceId);
        QVERIFY2(allHearEachOther({&a, &b, &c}), "three members do not hear each other");
        // Only the later arrival offered, once per pair.
        QCOMPARE(a.offers, 0);
        QCOMPARE(b.offers, 1);
        QCOMPARE(c.offers, 2);
        // Occupancy comes from the service's updates.
        QTRY_COMPARE_WITH_TIMEOUT(
            a.voice()->voiceUsers().value(u"vc:"_s + voiceId).toStringList().size(), 3, 10000);

        // b leaves: the others drop its connection and stop hearing it; then it comes back.
        QCoro::waitFor(b.voice()->_leaveVoice());
        // The connection has to be gone first; the meters are then polled until b's 660 Hz has
        // faded from both outputs.
        QTRY_VERIFY_WITH_TIMEOUT(!a.voice()->peerOf(b.name) && !c.voice()->peerOf(b.name), 10000);
        QVERIFY(mediatest::waitUntil(
            [&] { return a.meter->silentAt(b.toneHz) && c.meter->silentAt(b.toneHz); }));
        join(b, voiceId);
        QVERIFY2(allHearEachOther({&a, &b, &c}), "the rejoined member is not heard");

        // c switches its microphone: the others hear the new tone, with no new offer.
        const QPointer<PeerConnection> atA = a.voice()->peerOf(c.name);
        // Taken after b's return, because rejoining may itself have added offers; only the
        // microphone switch lies between this and the comparison.
        const int offersBefore = b.offers + c.offers;
        QCoro::waitFor(c.voice()->_switchMic(u"synthetic-tone-1500"_s, u"Yeni"_s));
        // hears() looks for the tone stored here, so it has to change before the group is checked
        // again.
        c.toneHz = 1500;
        QVERIFY2(allHearEachOther({&a, &b, &c}), "the new microphone is not heard");
        // The old tone is written out because c.toneHz already holds 1500. Its silence shows that
        // the new microphone replaced the old one and was not mixed with it.
        QVERIFY(mediatest::waitUntil(
            [&] { return a.meter->silentAt(1000) && b.meter->silentAt(1000); }));
        // The same connection object must still serve c, so the switch happened inside it and not
        // through a new connection.
        QCOMPARE(a.voice()->peerOf(c.name), atA.data());
        QCOMPARE(b.offers + c.offers, offersBefore);
    }

    void deletingTheJoinedChannelLeavesBeforeTheReload() {
        Member &a = open(440);
        const QString tokenA = a.storage.values[u"token"_s];
        const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Sil"_s}}, tokenA);
        QVERIFY(server);
        serverId = QString::number(server->value(u"id"_s).toInteger());
        const auto vc = service.post(u"/servers/%1/voice-channels"_s.arg(serverId),
                                     {{u"name"_s, u"Gidecek"_s}, {u"maxUsers"_s, 4}}, tokenA);
        QVERIFY(vc);
        const QString id = QString::number(vc->value(u"id"_s).toInteger());
        a.state->start();
        QVERIFY(QTest::qWaitFor([&] { return a.state->connected(); }, 15000));
        Member &b = open(660);
        QVERIFY(admit(a, b));
        join(a, id);
        join(b, id);
        QVERIFY(allHearEachOther({&a, &b}));

        // The service also announces the change on the realtime connection, whose reload
        // may come first; the action's own reload, the last one, finds a out of voice.
        bool inVoiceAtLastReload = true;
        // Tells a reload that found a out of voice from no reload at all.
        int reloads = 0;
        // Each reset overwrites the flag, so after the action only the state at the last reload
        // counts. The flag starts as true, so it passes only if a reload has cleared it.
        connect(a.state->servers(), &QAbstractItemModel::modelReset, this, [&] {
            ++reloads;
            inVoiceAtLastReload = a.voice()->inVoice();
        });
        // Waits for the whole action to finish, so the checks that follow need no polling: by then
        // a must have left and given up its local stream.
        QCoro::waitFor(a.state->actions()->_deleteVoiceChannel(serverId, id));
        QVERIFY(reloads > 0);
        QVERIFY(!inVoiceAtLastReload);
        QVERIFY(!a.voice()->inVoice());
        QVERIFY(!a.voice()->localStream());
        // The other member sees a leave and stops hearing a.
        QTRY_VERIFY_WITH_TIMEOUT(!b.voice()->peerOf(a.name), 10000);
    }
};

TAVRI_TEST_MAIN(VoiceE2ETest)
#include "voice_e2e_test.moc"
