// The jitter buffer in front of the mix, driven on a simulated clock: packets of 20 ms
// arrive at given times, the mix asks for 10 ms every 10 ms. The decoder is a stand-in
// whose audio says what made it: packet n plays as the value n, the redundancy of packet n
// as 1000 + n, concealment as -1.
#include "platform/media/jitter_buffer.h"

#include <QTest>
#include <algorithm>
#include <vector>

namespace {

constexpr int kFrame = 960; // 20 ms
constexpr int kBlock = 480; // 10 ms
constexpr int64_t kMs = 1'000'000;

class MarkingDecoder final : public FrameDecoder {
public:
    int samplesIn(const uint8_t *packet, int size) const override {
        return size >= 2 && packet[0] != 0xff ? kFrame : 0;
    }
    int decode(const uint8_t *packet, int, int16_t *out, int samples, bool redundancy) override {
        const int value = !packet ? -1 : (redundancy ? 1000 : 0) + packet[1];
        const int count = packet && !redundancy ? kFrame : samples;
        std::fill_n(out, count, int16_t(value));
        return count;
    }
};

struct Arrival {
    int packet;   // its number: sequence and timestamp follow from it
    int64_t atMs; // when it arrives
};

struct Run {
    QString heard; // per 10 ms block: the packet heard, "c" concealed, "r<n>" restored, "-" none
    JitterBuffer::Stats stats;
};

// Packets are numbered from 1; sequence numbers and timestamps start where given, so
// wrapping can be tried.
Run play(const std::vector<Arrival> &arrivals, int untilMs, uint16_t firstSequence = 1000,
         uint32_t firstTimestamp = 48000, JitterBuffer::Settings settings = {}) {
    JitterBuffer buffer(std::make_unique<MarkingDecoder>(), settings);
    std::vector<Arrival> pending = arrivals;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Arrival &a, const Arrival &b) { return a.atMs < b.atMs; });
    QStringList heard;
    size_t next = 0;
    std::vector<int16_t> block(kBlock);
    for (int64_t t = 0; t <= untilMs; t += 10) {
        for (; next < pending.size() && pending[next].atMs <= t; ++next) {
            const int n = pending[next].packet;
            const uint8_t payload[2] = {1, uint8_t(n)};
            buffer.push(uint16_t(firstSequence + n - 1), firstTimestamp + uint32_t(n - 1) * kFrame,
                        payload, 2, pending[next].atMs * kMs);
        }
        if (!buffer.pull(t * kMs, block.data(), kBlock)) {
            heard << QStringLiteral("-");
            continue;
        }
        const int value = block.front();
        heard << (value == -1    ? QStringLiteral("c")
                  : value > 1000 ? QStringLiteral("r%1").arg(value - 1000)
                                 : QString::number(value));
    }
    return {heard.join(QLatin1Char(' ')), buffer.stats()};
}

// Packets 1..count sent every 20 ms from `startMs`, each arriving `delayMs` later.
std::vector<Arrival> steady(int count, int64_t startMs = 0, int64_t delayMs = 3) {
    std::vector<Arrival> arrivals;
    for (int n = 1; n <= count; ++n)
        arrivals.push_back({n, startMs + (n - 1) * 20 + delayMs});
    return arrivals;
}

std::vector<Arrival> without(std::vector<Arrival> arrivals, std::initializer_list<int> lost) {
    std::erase_if(arrivals, [&](const Arrival &a) {
        return std::find(lost.begin(), lost.end(), a.packet) != lost.end();
    });
    return arrivals;
}

} // namespace

class JitterBufferTest : public QObject {
    Q_OBJECT
private slots:
    void playsWhatArrives_data() {
        QTest::addColumn<std::vector<Arrival>>("arrivals");
        QTest::addColumn<int>("untilMs");
        QTest::addColumn<QString>("heard");

        QTest::newRow("in order, played at the first block after it came")
            << steady(4) << 90 << QStringLiteral("- 1 1 2 2 3 3 4 4 c");
        auto swapped = steady(4);
        swapped[1].atMs = 26; // packet 2 overtaken by packet 3, both before their turn
        swapped[2].atMs = 24;
        QTest::newRow("reordered within the hold")
            << swapped << 90 << QStringLiteral("- 1 1 2 2 3 3 4 4 c");
        // A packet missing at its turn is concealed while the buffer waits; when the one
        // after it comes, the wait becomes one packet more of delay, the missing packet is
        // restored from the redundancy of the next, and later losses find the next packet
        // already here.
        QTest::newRow("one lost: restored from the next one's redundancy")
            << without(steady(4), {2}) << 110 << QStringLiteral("- 1 1 c c r3 r3 3 3 4 4 c");
        QTest::newRow("two lost: one concealed, one restored, one packet more of delay")
            << without(steady(5), {2, 3}) << 130 << QStringLiteral("- 1 1 c c c c r4 r4 4 4 5 5 c");
        QTest::newRow("losses after a loss: restored at once, no more delay")
            << without(steady(9), {2, 6}) << 210
            << QStringLiteral("- 1 1 c c r3 r3 3 3 4 4 5 5 r7 r7 7 7 8 8 9 9 c");
        auto duplicated = steady(3);
        duplicated.push_back({2, 30});
        QTest::newRow("a duplicate is played once")
            << duplicated << 70 << QStringLiteral("- 1 1 2 2 3 3 c");
    }
    void playsWhatArrives() {
        QFETCH(std::vector<Arrival>, arrivals);
        QFETCH(int, untilMs);
        QFETCH(QString, heard);
        QCOMPARE(play(arrivals, untilMs).heard, heard);
    }

    void sequenceAndTimestampWrap() {
        // The packets straddle both counters' wrap: nothing is taken for late or lost.
        const Run run = play(steady(4), 90, uint16_t(65534), uint32_t(0xffffffffu - kFrame));
        QCOMPARE(run.heard, QStringLiteral("- 1 1 2 2 3 3 4 4 c"));
        QCOMPARE(run.stats.decoded, 4u);
        QCOMPARE(run.stats.concealed + run.stats.late, 0u);
    }

    void followsASenderThatStartsANewTimeLine() {
        // After packet 4 the sender's timestamps start over far behind (a new microphone):
        // its packets are played from the next one on, not dropped as late.
        auto arrivals = steady(8);
        JitterBuffer buffer(std::make_unique<MarkingDecoder>(), {});
        std::vector<int16_t> block(kBlock);
        QStringList heard;
        size_t next = 0;
        for (int64_t t = 0; t <= 170; t += 10) {
            for (; next < arrivals.size() && arrivals[next].atMs <= t; ++next) {
                const int n = arrivals[next].packet;
                const uint32_t timestamp =
                    n <= 4 ? 480000 + uint32_t(n) * kFrame : 1000 + uint32_t(n) * kFrame;
                const uint8_t payload[2] = {1, uint8_t(n)};
                buffer.push(uint16_t(n), timestamp, payload, 2, arrivals[next].atMs * kMs);
            }
            heard << (buffer.pull(t * kMs, block.data(), kBlock) ? QString::number(block.front())
                                                                 : QStringLiteral("-"));
        }
        QCOMPARE(heard.join(QLatin1Char(' ')),
                 QStringLiteral("- 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8 -1"));
    }

    void overlappingPacketPlaysOnlyItsRest() {
        // Packet 2 comes 10 ms into its turn, whole, and packet 3 starts half-way into it:
        // packet 3 plays only its second half, nothing twice, nothing out of order.
        JitterBuffer buffer(std::make_unique<MarkingDecoder>(), {});
        std::vector<int16_t> block(kBlock);
        const uint8_t one[2] = {1, 1}, two[2] = {1, 2}, three[2] = {1, 3};
        buffer.push(1, 0, one, 2, 0);
        QStringList heard;
        for (int64_t t = 10; t <= 70; t += 10) {
            if (t == 40)
                buffer.push(2, kFrame, two, 2, t * kMs);
            if (t == 40)
                buffer.push(3, 2 * kFrame - kBlock, three, 2, t * kMs);
            heard << (buffer.pull(t * kMs, block.data(), kBlock) ? QString::number(block.front())
                                                                 : QStringLiteral("-"));
        }
        QCOMPARE(heard.join(QLatin1Char(' ')), QStringLiteral("1 1 -1 2 2 3 -1"));
    }

    void lateOneIsConcealedThenPlayedLate() {
        // Packet 3 comes 25 ms late and nothing after it has come: the buffer conceals
        // while it waits, then plays it, one block later than planned.
        auto arrivals = steady(5);
        arrivals[2].atMs += 25;
        const Run run = play(arrivals, 130);
        QCOMPARE(run.heard, QStringLiteral("- 1 1 2 2 c c 3 3 4 4 5 5 c"));
        QCOMPARE(run.stats.late, 0u);
    }

    void packetAfterItsTurnIsDropped() {
        // Packet 2 comes after packet 3 was played: too late, dropped, counted.
        auto arrivals = steady(4);
        arrivals[1].atMs = 75;
        const Run run = play(arrivals, 110);
        QCOMPARE(run.heard, QStringLiteral("- 1 1 c c r3 r3 3 3 4 4 c"));
        QCOMPARE(run.stats.late, 1u);
        QCOMPARE(run.stats.recovered, 1u);
    }

    void fallsSilentWhenTheSenderPausesAndResumes() {
        // Three packets, a pause of a second (the sender's discontinuous transmission),
        // then three more that carry on the time line.
        std::vector<Arrival> arrivals = steady(3);
        for (int n = 54; n <= 56; ++n)
            arrivals.push_back({n, (n - 1) * 20 + 3});
        const Run run = play(arrivals, 1190);
        const QStringList blocks = run.heard.split(QLatin1Char(' '));
        // Concealment fades out after the last packet, then the stream costs nothing.
        QCOMPARE(blocks.mid(0, 7).join(QLatin1Char(' ')), QStringLiteral("- 1 1 2 2 3 3"));
        QCOMPARE(blocks.mid(7, 6).join(QLatin1Char(' ')), QStringLiteral("c c c c c c"));
        QVERIFY(std::all_of(blocks.begin() + 13, blocks.begin() + 106,
                            [](const QString &b) { return b == QStringLiteral("-"); }));
        // The first packet after the pause is held as long as one at the start.
        QCOMPARE(blocks.mid(106, 7).join(QLatin1Char(' ')), QStringLiteral("- 54 54 55 55 56 56"));
        QCOMPARE(run.stats.concealed, 0u);
        QVERIFY(!run.stats.playing);
    }

    void holdsLongerForJitterAndCatchesUpWhenItEnds() {
        // Four seconds of packets arriving 0 or 35 ms late, then ten seconds arriving on
        // time: the hold grows with the jitter, then comes back down by dropping audio.
        std::vector<Arrival> arrivals;
        for (int n = 1; n <= 700; ++n)
            arrivals.push_back({n, (n - 1) * 20 + (n <= 200 && n % 3 == 0 ? 35 : 0)});
        const Run jittery =
            play(std::vector<Arrival>(arrivals.begin(), arrivals.begin() + 200), 4000);
        QVERIFY2(jittery.stats.targetDelayMs >= 35,
                 qPrintable(QString::number(jittery.stats.targetDelayMs)));
        // The first packet that came too late made the hold grow: the later ones made it.
        QVERIFY2(jittery.stats.late <= 2, qPrintable(QString::number(jittery.stats.late)));
        QVERIFY(jittery.stats.grown > 0);
        const Run calm = play(arrivals, 14000);
        QVERIFY2(calm.stats.targetDelayMs <= 5,
                 qPrintable(QString::number(calm.stats.targetDelayMs)));
        QVERIFY(calm.stats.dropped > 0);
        QVERIFY(calm.stats.decoded >= 690);
    }

    void ignoresWhatIsNotAPacket() {
        JitterBuffer buffer(std::make_unique<MarkingDecoder>(), {});
        const uint8_t garbage[2] = {0xff, 1};
        buffer.push(1, 0, garbage, 2, 0);
        buffer.push(2, 960, nullptr, 0, 0);
        std::vector<int16_t> block(kBlock, 7);
        QVERIFY(!buffer.pull(50 * kMs, block.data(), kBlock));
        QCOMPARE(block.front(), int16_t(7)); // untouched
        QCOMPARE(buffer.stats().received, 0u);
    }

    void resetForgetsEverything() {
        JitterBuffer buffer(std::make_unique<MarkingDecoder>(), {});
        const uint8_t payload[2] = {1, 1};
        buffer.push(1, 0, payload, 2, 0);
        buffer.reset();
        std::vector<int16_t> block(kBlock);
        QVERIFY(!buffer.pull(50 * kMs, block.data(), kBlock));
    }
};

QTEST_GUILESS_MAIN(JitterBufferTest)
#include "jitter_buffer_test.moc"
