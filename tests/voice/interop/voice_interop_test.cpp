// Our client and two browser members (headless Chromium) in one voice channel of the
// reference service. Every member's microphone is a tone of its own; each one must hear both
// others, whichever side joins first. The pages report what they hear through the driver,
// our client is measured at its output.
#include "browser_peers.h"
#include "media_test_support.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "test_skip.h"
#include "workspace/home_screen_state.h"

#include <QMetaEnum>
#include <QTest>
#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tones lie at least 220 Hz apart (440, 660, 990) while a match allows 8 Hz, so a reading can
// fit one member at most.
constexpr int ourToneHz = 440;
constexpr int browserTonesHz[] = {660, 990};
// What a page may read off from a member's tone (its analysis has 6 Hz bins).
constexpr int toneToleranceHz = 8;
constexpr int connectTimeoutMs = 30000;
constexpr int joinTimeoutMs = 20000;
// One wait for all six directions: three members, each hearing two others.
constexpr int hearTimeoutMs = 60000;

// Our client in the workspace, as the e2e test makes it: synthetic tone microphone, loopback
// ICE, and a meter on its output.
struct OurMember {
    QString name;
    MemoryStorage storage;
    UserSettings settings;
    std::shared_ptr<mediatest::ToneMeter> meter = std::make_shared<mediatest::ToneMeter>();
    // Holds pointers to storage and settings, so it is declared after them: members are destroyed
    // in reverse order, and the state goes first.
    std::unique_ptr<HomeScreenState> state;
    QHash<QString, bool> offered; // per member: whether we made the offer

    VoiceSession *voice() const { return state->voice(); }
};

struct BrowserMember {
    QString name;
    QString token;
    int toneHz = 0;
};

// For failure messages; a null connection is allowed and gets a text of its own.
QString stateName(const PeerConnection *pc) {
    if (!pc)
        return u"no connection"_s;
    return QString::fromLatin1(
        QMetaEnum::fromType<PeerConnection::State>().valueToKey(int(pc->connectionState())));
}

} // namespace

// The service starts once and serves all rows. Our client, the pages and the driver are made anew
// in each row and dropped in cleanup().
class VoiceInteropTest : public QObject {
    Q_OBJECT

    ReferenceService service;
    BrowserPeers browsers;
    std::unique_ptr<OurMember> ours;
    QList<BrowserMember> pages;
    // Numbers the users, so that each row registers names of its own on the shared service: ses1,
    // web1a and web1b, then ses2, web2a and web2b.
    int runs = 0;

    // Registers the user as a side effect, so it is called once per name; callers take an empty
    // token as failure.
    QString token(const QString &name) { return service.createUser(name); }

    // Wires up the client without starting it; the test calls start() later. The member lives on
    // the heap, so the pointers handed out here stay valid when the unique_ptr is moved to the
    // caller.
    std::unique_ptr<OurMember> makeOurs(const QString &name, const QString &userToken) {
        auto m = std::make_unique<OurMember>();
        m->name = name;
        m->storage.values = {
            {u"token"_s, userToken}, {u"username"_s, name}, {u"isAdmin"_s, u"false"_s}};
        m->settings.loadMic(u"synthetic-tone-%1"_s.arg(ourToneHz), QString());
        m->state = std::make_unique<HomeScreenState>();
        m->state->setStorage(&m->storage);
        m->state->setServiceUrl(service.url());
        m->state->setSettings(&m->settings);
        MediaEngineConfig config;
        config.syntheticAudio = true;
        config.iceLocalAddresses = {u"127.0.0.1"_s};
        auto engine = std::make_unique<GstMediaEngine>(config);
        // The tap shares ownership of the meter, so the meter lives as long as the engine may call
        // it.
        engine->setOutputTap(
            [meter = m->meter](qint64, const qint16 *s, int n) { meter->feed(s, n); });
        m->state->setMediaEngine(std::move(engine));
        // Connected before the client starts, so that no connection is made unrecorded;
        // offeredBy() relies on that.
        connect(m->voice(), &VoiceSession::peerMade, this,
                [raw = m.get()](const QString &username, bool offer) {
                    raw->offered.insert(username, offer);
                });
        return m;
    }

    // Whether `who` made the offer of its connection to `other`; none without a connection.
    std::optional<bool> offeredBy(const QString &who, const QString &other) const {
        // contains() keeps "no connection" apart from "we answered"; value() alone would give
        // false for both.
        if (who == ours->name)
            return ours->offered.contains(other) ? std::optional(ours->offered.value(other))
                                                 : std::nullopt;
        return browsers.offered(who, other);
    }

    // With a tone of 440 Hz, readings from 432 to 448 pass. No reading counts as not hearing.
    bool browserHears(const BrowserMember &page, const QString &other, int toneHz) const {
        const std::optional<int> hz = browsers.toneHeard(page.name, other);
        return hz && std::abs(*hz - toneHz) <= toneToleranceHz;
    }

    // Each page is checked both ways against our client and one way against the other page, whose
    // own turn covers the reverse. All must hold in the same pass; a tone heard earlier and lost
    // since does not count.
    bool everyoneHearsEveryone() const {
        for (const BrowserMember &page : pages) {
            if (!ours->meter->hears(page.toneHz) || !browserHears(page, ours->name, ourToneHz))
                return false;
            for (const BrowserMember &other : pages)
                if (other.name != page.name && !browserHears(page, other.name, other.toneHz))
                    return false;
        }
        return true;
    }

    // Our side is written as, for example, "ses1 <- web1a: no connection, 660 Hz at 0.0000", the
    // last number being the amplitude our meter finds at that page's tone. The pages' side comes
    // from describe().
    QString diagnosis() const {
        QStringList parts;
        for (const BrowserMember &page : pages)
            parts << u"%1 <- %2: %3, %4 Hz at %5"_s.arg(
                ours->name, page.name, stateName(ours->voice()->peerOf(page.name)),
                QString::number(page.toneHz),
                QString::number(ours->meter->amplitude(page.toneHz), 'f', 4));
        parts << browsers.describe();
        if (!browsers.errors().isEmpty())
            parts << u"page errors: "_s + browsers.errors().join(u" | "_s);
        return parts.join(u"; "_s);
    }

    // The member joins and the service takes it: our client sees itself in the channel's
    // occupancy, a page is answered with the members already there.
    void join(const QString &who, const QString &voiceId, const QStringList &before) {
        // A voice id of 7 gives "vc:7", the key of our occupancy table and also what a page sends
        // to join.
        const QString key = u"vc:"_s + voiceId;
        if (who == ours->name) {
            // Blocks until the join coroutine ends, with events still handled. inVoice() shows our
            // client's own view, so the service's announcement is awaited separately below.
            QCoro::waitFor(ours->voice()->_joinVoice(voiceId, u"Sohbet"_s));
            QVERIFY(ours->voice()->inVoice());
            QVERIFY2(browsers.waitFor(
                         [&] {
                             return ours->voice()->voiceUsers().value(key).toStringList().contains(
                                 ours->name);
                         },
                         joinTimeoutMs),
                     "the service did not announce our client in the channel");
            return;
        }
        browsers.join(who, key);
        QVERIFY2(
            browsers.waitFor([&] { return browsers.existingAt(who).has_value(); }, joinTimeoutMs),
            qPrintable(u"%1 got no answer to its join; %2"_s.arg(who, diagnosis())));
        // The comparison includes order: the service has to list members as they arrived. For
        // order {1, 0, 2} in run 2, web2b must be told web2a, ses2.
        QCOMPARE(*browsers.existingAt(who), before);
    }

private slots:
    void initTestCase() {
        // Both reasons are looked at before the service starts, so a machine without the browser
        // skips the tests instead of failing them.
        for (const QString &why :
             {ReferenceService::unavailableReason(), BrowserPeers::unavailableReason()})
            if (!why.isEmpty())
                TAVRI_SKIP(why);
        QVERIFY(service.start());
    }

    // Runs after a failed row as well, so a test may return early and leave its members and the
    // driver to this.
    void cleanup() {
        browsers.stop();
        ours.reset();
        pages.clear();
    }

    void everyMemberHearsBothOthers_data() {
        // Who joins in which order: 0 is our client, 1 and 2 the browsers.
        QTest::addColumn<QList<int>>("order");
        // The browsers keep their order and our place among them moves. As the later arrival
        // offers, our client makes no offer in the first row, one in the second and two in the
        // third.
        QTest::newRow("our client first: it answers both browsers") << QList<int>{0, 1, 2};
        QTest::newRow("our client second: it answers one, offers to one") << QList<int>{1, 0, 2};
        QTest::newRow("our client last: it offers to both browsers") << QList<int>{1, 2, 0};
    }

    void everyMemberHearsBothOthers() {
        QFETCH(QList<int>, order);
        const int run = ++runs;
        const QString ourToken = token(u"ses%1"_s.arg(run));
        QVERIFY(!ourToken.isEmpty());
        ours = makeOurs(u"ses%1"_s.arg(run), ourToken);
        // Gives web1a at 660 Hz and web1b at 990 Hz in the first run.
        for (int i = 0; i < 2; ++i) {
            BrowserMember page{u"web%1%2"_s.arg(run).arg(QChar(u'a' + i)), {}, browserTonesHz[i]};
            page.token = token(page.name);
            QVERIFY(!page.token.isEmpty());
            pages << page;
        }

        // Our member owns the server; the browser users become its friends and members.
        const auto server = service.post(u"/servers"_s, {{u"name"_s, u"Oyun"_s}}, ourToken);
        QVERIFY(server);
        const QString serverId = QString::number(server->value(u"id"_s).toInteger());
        const auto vc = service.post(u"/servers/%1/voice-channels"_s.arg(serverId),
                                     {{u"name"_s, u"Sohbet"_s}, {u"maxUsers"_s, 8}}, ourToken);
        QVERIFY(vc);
        const QString voiceId = QString::number(vc->value(u"id"_s).toInteger());
        // Each request carries the token of the user who acts: ours asks for friendship and
        // invites, the page's own accepts in between.
        for (const BrowserMember &page : std::as_const(pages)) {
            QVERIFY(service.post(u"/friends/request"_s, {{u"username"_s, page.name}}, ourToken));
            QVERIFY(service.post(u"/friends/accept"_s, {{u"username"_s, ours->name}}, page.token));
            QVERIFY(service.post(u"/servers/%1/invite"_s.arg(serverId),
                                 {{u"username"_s, page.name}}, ourToken));
        }

        // Started once the server, its channel and the memberships exist, so the client need not
        // pick them up while running.
        ours->state->start();
        QVERIFY(QTest::qWaitFor([&] { return ours->state->connected(); }, connectTimeoutMs));
        QVERIFY2(browsers.start(service.url()), "the browser did not start");
        // Both pages are opened before the wait, so a single timeout covers the two.
        for (const BrowserMember &page : std::as_const(pages))
            browsers.open(page.name, page.token, page.toneHz);
        QVERIFY2(browsers.waitFor(
                     [&] {
                         return browsers.connected(pages[0].name) &&
                                browsers.connected(pages[1].name);
                     },
                     connectTimeoutMs),
                 qPrintable(u"the pages did not connect; "_s + diagnosis()));

        // Names in order of arrival. It serves as the list each newcomer should be given and, at
        // the end, tells who should have offered to whom.
        QStringList joined;
        for (int who : order) {
            // 1 and 2 in the order stand for pages[0] and pages[1].
            const QString name = who == 0 ? ours->name : pages[who - 1].name;
            join(name, voiceId, joined);
            // A failed check inside join() leaves that function alone, so the test has to stop
            // itself here.
            if (QTest::currentTestFailed())
                return;
            joined << name;
        }

        // The wait also runs our client's events, and it gives up at once if the driver ends.
        QVERIFY2(browsers.waitFor([&] { return everyoneHearsEveryone(); }, hearTimeoutMs),
                 qPrintable(u"not every member hears both others; "_s + diagnosis()));
        // In every pair the later arrival made the offer and the earlier one answered.
        for (qsizetype later = 1; later < joined.size(); ++later)
            for (qsizetype earlier = 0; earlier < later; ++earlier)
                QVERIFY2(offeredBy(joined[later], joined[earlier]) == std::optional(true) &&
                             offeredBy(joined[earlier], joined[later]) == std::optional(false),
                         qPrintable(u"%1 should have offered to %2"_s.arg(joined[later],
                                                                          joined[earlier])));
        // Looked at last, so a row in which everyone was heard still fails if a page reported an
        // error or the driver printed a line that was not a JSON object.
        QVERIFY2(browsers.errors().isEmpty(), qPrintable(browsers.errors().join(u" | "_s)));
    }
};

TAVRI_TEST_MAIN(VoiceInteropTest)
#include "voice_interop_test.moc"
