// Our workspaces in voice when the realtime connection drops and comes back, through the
// reference service, with the GStreamer engine on synthetic audio (each member's microphone a
// tone of its own, each member's output measured). The service drops a member whose
// connection is lost from its voice channel; when the connection is back the member is in
// the channel again, everyone lists it once and hears it, or, when the channel was removed or
// filled meanwhile, it is out of voice and told why.
#include "link_cut.h"
#include "media_test_support.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "test_skip.h"
#include "workspace/home_screen_state.h"

#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Long enough for a service that hangs: its pings stop for pingInterval + pingTimeout
// (45 s with the service's defaults) before a client gives up on it.
constexpr int connectionLostMs = 120000;
constexpr int stepMs = 30000;

struct Member {
    QString name;
    int toneHz = 0;
    MemoryStorage storage;
    UserSettings settings;
    std::shared_ptr<mediatest::ToneMeter> meter = std::make_shared<mediatest::ToneMeter>();
    std::unique_ptr<HomeScreenState> state;
    int offers = 0;     // connections this member made as the offering side
    QStringList toasts; // every toast shown, in order

    VoiceSession *voice() const { return state->voice(); }
    QString token() const { return storage.values.value(u"token"_s); }
    bool hears(const Member &other) const { return meter->hears(other.toneHz); }
    QStringList occupants(const QString &id) const {
        QStringList names = voice()->voiceUsers().value(u"vc:"_s + id).toStringList();
        names.sort();
        return names;
    }
};

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

} // namespace

class VoiceReconnectTest : public QObject {
    Q_OBJECT

    ReferenceService service;
    std::unique_ptr<LinkCut> link;
    std::vector<std::unique_ptr<Member>> members;
    int nextUser = 0;
    QString serverId;

    // A member whose client reaches the service at `url` (the service itself by default).
    Member &open(int toneHz, const QUrl &url = {}) {
        auto m = std::make_unique<Member>();
        m->name = u"geri%1"_s.arg(++nextUser);
        m->toneHz = toneHz;
        m->storage.values = {{u"token"_s, service.createUser(m->name)},
                             {u"username"_s, m->name},
                             {u"isAdmin"_s, u"false"_s}};
        m->settings.loadMic(u"synthetic-tone-%1"_s.arg(toneHz), QString());
        m->state = std::make_unique<HomeScreenState>();
        m->state->setStorage(&m->storage);
        m->state->setServiceUrl(url.isValid() ? url : service.url());
        m->state->setSettings(&m->settings);
        // Back soon after the service is: the test waits for the reconnection, not its delay.
        realtime::SocketIoOptions options;
        options.reconnectionDelay = 100ms;
        options.reconnectionDelayMax = 500ms;
        m->state->setRealtimeOptions(options);
        MediaEngineConfig config;
        config.syntheticAudio = true;
        config.iceLocalAddresses = {u"127.0.0.1"_s};
        auto engine = std::make_unique<GstMediaEngine>(config);
        engine->setOutputTap(
            [meter = m->meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
        m->state->setMediaEngine(std::move(engine));
        Member *raw = m.get();
        connect(raw->voice(), &VoiceSession::peerMade, this,
                [raw](const QString &, bool offer) { raw->offers += offer; });
        connect(raw->state->toasts(), &ToastQueue::currentChanged, this, [raw] {
            if (raw->state->toasts()->showing())
                raw->toasts << raw->state->toasts()->text();
        });
        members.push_back(std::move(m));
        return *members.back();
    }

    // The owner makes a server with one voice channel and boots; answers the channel's id.
    QString makeChannel(Member &owner, int maxUsers) {
        const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Geri"_s}}, owner.token());
        if (!server)
            return {};
        serverId = QString::number(server->value(u"id"_s).toInteger());
        const auto vc =
            service.post(u"/servers/%1/voice-channels"_s.arg(serverId),
                         {{u"name"_s, u"Sohbet"_s}, {u"maxUsers"_s, maxUsers}}, owner.token());
        owner.state->start();
        if (!vc || !QTest::qWaitFor([&] { return owner.state->connected(); }, stepMs))
            return {};
        return QString::number(vc->value(u"id"_s).toInteger());
    }

    // The owner befriends and invites the member; then the member boots.
    bool admit(Member &owner, Member &m) {
        if (!service.post(u"/friends/request"_s, {{u"username"_s, m.name}}, owner.token()) ||
            !service.post(u"/friends/accept"_s, {{u"username"_s, owner.name}}, m.token()) ||
            !service.post(u"/servers/%1/invite"_s.arg(serverId), {{u"username"_s, m.name}},
                          owner.token()))
            return false;
        m.state->start();
        return QTest::qWaitFor([&] { return m.state->connected(); }, stepMs);
    }

    bool join(Member &m, const QString &id) {
        QCoro::waitFor(m.voice()->_joinVoice(id, u"Sohbet"_s));
        return m.voice()->voiceChannel() == u"vc:"_s + id;
    }

    // Each hears every other, on audio that arrived after the meters were emptied.
    bool allHearEachOther(const QList<Member *> &group) {
        return mediatest::waitUntil(
            [&] {
                for (Member *a : group)
                    for (Member *b : group)
                        if (a != b && !a->hears(*b))
                            return false;
                return true;
            },
            stepMs);
    }

    // Every member lists exactly these occupants, as the service announced them.
    bool allList(const QList<Member *> &group, const QString &id, const QStringList &names) {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(group.cbegin(), group.cend(),
                                   [&](Member *m) { return m->occupants(id) == sorted(names); });
            },
            stepMs);
    }

private slots:
    void initTestCase() {
        if (const QString why = ReferenceService::unavailableReason(); !why.isEmpty())
            TAVRI_SKIP(why);
        QVERIFY(service.start());
    }

    void cleanup() {
        members.clear();
        link.reset();
        service.thaw();
    }

    // The service hangs for longer than the connection survives (as users saw it, for about
    // 50 s): both members lose the connection and, once it is back, make their connection
    // anew, the old ones ended, with one offer for the pair.
    void serviceThatHangsRebuildsTheMesh() {
        Member &a = open(440);
        const QString id = makeChannel(a, 8);
        QVERIFY(!id.isEmpty());
        Member &b = open(660);
        QVERIFY(admit(a, b));
        QVERIFY(join(a, id));
        QVERIFY(join(b, id));
        QVERIFY2(allHearEachOther({&a, &b}), "the two members do not hear each other");
        QVERIFY(allList({&a, &b}, id, {a.name, b.name}));
        const QPointer<PeerConnection> oldAtA = a.voice()->peerOf(b.name);
        const QPointer<PeerConnection> oldAtB = b.voice()->peerOf(a.name);
        QVERIFY(oldAtA && oldAtB);
        const int offersBefore = a.offers + b.offers;

        QVERIFY(service.freeze());
        QVERIFY2(QTest::qWaitFor([&] { return !a.state->connected() && !b.state->connected(); },
                                 connectionLostMs),
                 "the connection outlived the hanging service");
        QVERIFY(service.thaw());
        QVERIFY(
            QTest::qWaitFor([&] { return a.state->connected() && b.state->connected(); }, stepMs));

        // The old connections end and are gone; then only new ones can be heard.
        QVERIFY(QTest::qWaitFor([&] { return !oldAtA && !oldAtB; }, stepMs));
        a.meter->clear();
        b.meter->clear();
        QVERIFY(allList({&a, &b}, id, {a.name, b.name}));
        QVERIFY2(allHearEachOther({&a, &b}), "the pair is not heard after the reconnection");
        QCOMPARE(a.voice()->peerNames(), QList<QString>{b.name});
        QCOMPARE(b.voice()->peerNames(), QList<QString>{a.name});
        QCOMPARE(a.offers + b.offers, offersBefore + 1);
        QVERIFY(a.voice()->inVoice() && b.voice()->inVoice());
        QVERIFY(a.toasts.isEmpty() && b.toasts.isEmpty());
    }

    // One member's link drops while the service and the others go on: the service takes it
    // out of the channel at once. What the channel became meanwhile decides what the member
    // finds when its link is back.
    void oneMemberDropsOff_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("toast");
        QTest::newRow("nothing") << u"nothing"_s << QString();
        QTest::newRow("channel removed")
            << u"removed"_s
            << u"Bağlantı koptu, sesli kanala geri dönülemedi: Sesli kanal bulunamadı"_s;
        QTest::newRow("channel filled")
            << u"filled"_s << u"Bağlantı koptu, sesli kanala geri dönülemedi: Sesli kanal dolu"_s;
    }
    void oneMemberDropsOff() {
        QFETCH(QString, meanwhile);
        QFETCH(QString, toast);
        link = std::make_unique<LinkCut>(service.port());
        QVERIFY(link->url().isValid());
        Member &b = open(660);
        const QString id = makeChannel(b, 2);
        QVERIFY(!id.isEmpty());
        Member &a = open(440, link->url());
        QVERIFY(admit(b, a));
        QVERIFY(join(b, id));
        QVERIFY(join(a, id));
        QVERIFY2(allHearEachOther({&a, &b}), "the two members do not hear each other");

        const QPointer<PeerConnection> old = a.voice()->peerOf(b.name);
        QVERIFY(old);
        const int offersBefore = a.offers;
        link->cut();
        QVERIFY(QTest::qWaitFor([&] { return !a.state->connected(); }, stepMs));
        // The others drop it: no connection to it, not listed.
        QVERIFY(QTest::qWaitFor([&] { return !b.voice()->peerOf(a.name); }, stepMs));
        QVERIFY(allList({&b}, id, {b.name}));
        QVERIFY(a.voice()->inVoice());

        QList<Member *> stayed{&b};
        if (meanwhile == u"removed"_s) {
            QCoro::waitFor(b.state->actions()->_deleteVoiceChannel(serverId, id));
            QVERIFY(!b.voice()->inVoice());
            stayed.clear();
        } else if (meanwhile == u"filled"_s) {
            Member &c = open(1000);
            QVERIFY(admit(b, c));
            QVERIFY(join(c, id));
            QVERIFY2(allHearEachOther({&b, &c}), "the member who filled the channel is not heard");
            QVERIFY(allList({&b, &c}, id, {b.name, c.name}));
            stayed << &c;
        }

        link->restore();
        QVERIFY(QTest::qWaitFor([&] { return a.state->connected(); }, stepMs));
        // The connection of before ends either way.
        QVERIFY(QTest::qWaitFor([&] { return !old; }, stepMs));
        if (toast.isEmpty()) {
            a.meter->clear();
            b.meter->clear();
            QVERIFY(allList({&a, &b}, id, {a.name, b.name}));
            QVERIFY2(allHearEachOther({&a, &b}), "the member who came back is not heard");
            QCOMPARE(a.voice()->peerNames(), QList<QString>{b.name});
            QCOMPARE(b.voice()->peerNames(), QList<QString>{a.name});
            // The one who came back called, as a joining member does; the other answered.
            QCOMPARE(a.offers, offersBefore + 1);
            QCOMPARE(b.offers, 0);
            QVERIFY(a.toasts.isEmpty());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !a.voice()->inVoice() && a.toasts.contains(toast); },
                                stepMs));
        QVERIFY(!a.voice()->localStream());
        QVERIFY(a.voice()->peerNames().isEmpty());
        QCOMPARE(a.toasts.count(toast), 1);
        // Those who stayed never list it again and have no connection to it.
        for (Member *m : stayed) {
            QVERIFY(!m->occupants(id).contains(a.name));
            QVERIFY(!m->voice()->peerOf(a.name));
        }
        if (meanwhile == u"filled"_s)
            QVERIFY(allHearEachOther(stayed));
    }
};

TAVRI_TEST_MAIN(VoiceReconnectTest)
#include "voice_reconnect_test.moc"
