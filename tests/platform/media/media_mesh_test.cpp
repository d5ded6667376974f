// A three-member mesh: one engine per member, each holding a connection to each other
// member, all over real ICE on the loopback interface.
#include "media_test_support.h"

#include "test_skip.h"

#include <QTest>
#include <algorithm>

using namespace mediatest;

namespace {
constexpr int kAliceHz = 440;
constexpr int kBobHz = 660;
constexpr int kCarolHz = 880;
constexpr int kNewAliceHz = 550;
// A frame or two of Opus, plus what a loaded two-core machine adds to the scheduling.
constexpr int kAllowedDropoutMs = 100;

// The level of a tone over the last half second: the loudest of a few short windows, as a
// glitch on a loaded machine only ever takes some away.
double steadyAmplitude(const ToneMeter &meter, double hz) {
    QList<double> levels;
    for (int i = 0; i < 5; ++i) {
        levels.append(meter.amplitude(hz, 200));
        if (!waitForAudio(meter, 100))
            return 0;
    }
    return *std::max_element(levels.cbegin(), levels.cend());
}
} // namespace

class MediaMeshTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Without gain control, so levels can be compared.
        m_alice = std::make_unique<Member>(kAliceHz, false);
        m_bob = std::make_unique<Member>(kBobHz, false);
        m_carol = std::make_unique<Member>(kCarolHz, false);
        // The later arrival offers.
        m_bobAlice = connectMembers(*m_bob, *m_alice);
        QVERIFY(m_bobAlice);
        m_alice->meter->startRecording();
        m_carolAlice = connectMembers(*m_carol, *m_alice);
        QVERIFY(m_carolAlice);
        m_carolBob = connectMembers(*m_carol, *m_bob);
        QVERIFY(m_carolBob);
        QVERIFY(m_bobAlice->trackAtAnswerer && m_carolAlice->trackAtAnswerer &&
                m_carolBob->trackAtAnswerer);
    }

    void everyoneHearsBothOthers() {
        const struct {
            Member *listener;
            int hz;
        } cases[] = {{m_alice.get(), kBobHz}, {m_alice.get(), kCarolHz}, {m_bob.get(), kAliceHz},
                     {m_bob.get(), kCarolHz}, {m_carol.get(), kAliceHz}, {m_carol.get(), kBobHz}};
        for (const auto &c : cases)
            QVERIFY2(waitUntil([&] { return c.listener->meter->hears(c.hz); }),
                     qPrintable(QStringLiteral("%1 Hz is not heard").arg(c.hz)));
    }

    void addingAPeerDoesNotInterruptTheOthers() {
        // Alice has been recording Bob since before Carol joined.
        QVERIFY(waitForAudio(*m_alice->meter, 500));
        const auto dropout = longestDropoutMs(m_alice->meter->takeRecording(), {kBobHz});
        QVERIFY2(dropout, "Bob was never heard");
        qInfo("longest dropout %d ms", *dropout);
        QVERIFY2(*dropout <= kAllowedDropoutMs, qPrintable(QStringLiteral("%1 ms").arg(*dropout)));
    }

    void volumeAppliesToThatPeerOnly() {
        MediaTrack *bobAtAlice = m_bobAlice->trackAtAnswerer;
        QVERIFY(waitUntil([&] { return m_alice->meter->hears(kBobHz); }));
        const double normal = steadyAmplitude(*m_alice->meter, kBobHz);
        const double carol = steadyAmplitude(*m_alice->meter, kCarolHz);

        QVERIFY(bobAtAlice->setVolume(0.0));
        QVERIFY2(waitUntil([&] { return m_alice->meter->silentAt(kBobHz); }, 3000),
                 "volume 0.0 does not silence Bob");
        QVERIFY(m_alice->meter->hears(kCarolHz));
        QVERIFY(m_bob->meter->hears(kAliceHz)); // nobody else is affected

        QVERIFY(bobAtAlice->setVolume(2.0));
        QVERIFY(waitUntil(
            [&] {
                const double ratio = steadyAmplitude(*m_alice->meter, kBobHz) / normal;
                return ratio > 1.7 && ratio < 2.3;
            },
            5000));
        // Carol stays as she was (a glitch on a loaded machine may dent one window).
        double carolRatio = 0;
        QVERIFY2(waitUntil(
                     [&] {
                         carolRatio = steadyAmplitude(*m_alice->meter, kCarolHz) / carol;
                         return carolRatio > 0.8 && carolRatio < 1.25;
                     },
                     5000),
                 qPrintable(QString::number(carolRatio)));
        QVERIFY(bobAtAlice->setVolume(1.0));
    }

    void switchingTheMicrophoneReachesEveryPeer() {
        QPointer<MediaStream> previous = m_alice->stream;
        MediaStream *next = m_alice->capture(kNewAliceHz);
        m_bob->meter->startRecording();
        for (Link *link : {m_bobAlice.get(), m_carolAlice.get()})
            for (RtpSender *sender : link->answerer->senders())
                await(sender->replaceTrack(next->audioTracks().value(0)));
        await(previous->release());
        m_alice->stream = next;
        for (Member *listener : {m_bob.get(), m_carol.get()}) {
            QVERIFY(waitUntil([&] { return listener->meter->hears(kNewAliceHz); }, 5000));
            QVERIFY(waitUntil([&] { return listener->meter->silentAt(kAliceHz); }, 5000));
        }
        QVERIFY(waitForAudio(*m_bob->meter, 300));
        // One microphone takes over where the other stops.
        const auto gap = longestDropoutMs(m_bob->meter->takeRecording(), {kAliceHz, kNewAliceHz});
        QVERIFY2(gap, "Alice was never heard");
        qInfo("longest gap %d ms", *gap);
        QVERIFY2(*gap <= kAllowedDropoutMs, qPrintable(QStringLiteral("%1 ms").arg(*gap)));
    }

    void removingAPeerLeavesTheOthersTalking() {
        m_alice->meter->startRecording();
        closeLink(*m_carolAlice);
        closeLink(*m_carolBob);
        QVERIFY(waitUntil([&] { return m_alice->meter->silentAt(kCarolHz); }));
        QVERIFY(waitUntil([&] { return m_bob->meter->silentAt(kCarolHz); }));
        // The two left still hear each other (a loaded machine may drop a block now and then;
        // the dropout below is what bounds that).
        QVERIFY(waitUntil([&] { return m_alice->meter->hears(kBobHz); }, 5000));
        QVERIFY(waitUntil([&] { return m_bob->meter->hears(kNewAliceHz); }, 5000));
        const auto dropout = longestDropoutMs(m_alice->meter->takeRecording(), {kBobHz});
        QVERIFY2(dropout, "Bob was never heard");
        qInfo("longest dropout %d ms", *dropout);
        QVERIFY2(*dropout <= kAllowedDropoutMs, qPrintable(QStringLiteral("%1 ms").arg(*dropout)));
    }

    void cleanupTestCase() {
        m_bobAlice.reset();
        m_carolAlice.reset();
        m_carolBob.reset();
        m_alice.reset();
        m_bob.reset();
        m_carol.reset();
    }

private:
    std::unique_ptr<Member> m_alice, m_bob, m_carol;
    std::unique_ptr<Link> m_bobAlice, m_carolAlice, m_carolBob;
};

TAVRI_TEST_GUILESS_MAIN(MediaMeshTest)
#include "media_mesh_test.moc"
