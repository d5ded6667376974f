/*
 * Runs media engines in pairs within one process and measures the audio that comes out of them. A
 * Member captures a synthetic tone and taps its engine's output into a ToneMeter. connectMembers()
 * joins two members by passing descriptions and candidates straight from one connection to the
 * other, after which the meters tell which tones arrive. A meter's mutex guards its buffers,
 * counter and recording flag, so audio may be fed on one thread while a test measures on another.
 */
#include "media_test_support.h"

#include <QDebug>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace mediatest {

namespace {
constexpr int kRate = 48000;
// Two seconds, 96000 samples: amplitude() clamps a longer window to what is kept.
constexpr int kKeepSamples = kRate * 2;

// Returns an unscaled power: a sine of amplitude A that fits the window gives about (A * count /
// 2) squared, which callers turn back into A with 2 * sqrt(power) / count.
double goertzelPower(const qint16 *samples, int count, double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = samples[i] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}
} // namespace

void ToneMeter::feed(const qint16 *samples, int count) {
    QMutexLocker lock(&m_mutex);
    m_samples.append(QVector<qint16>(samples, samples + count));
    // Counts on through trimming and clear(), because waitForAudio() needs a value that does not
    // go back.
    m_fed += count;
    if (m_recording)
        m_recorded.append(QVector<qint16>(samples, samples + count));
    if (m_samples.size() > kKeepSamples)
        m_samples.remove(0, m_samples.size() - kKeepSamples);
}

void ToneMeter::clear() {
    QMutexLocker lock(&m_mutex);
    m_samples.clear();
}

double ToneMeter::amplitude(double hz, int windowMs) const {
    QMutexLocker lock(&m_mutex);
    const int count = std::min<int>(m_samples.size(), kRate * windowMs / 1000);
    // Under 960 samples (20 ms) is too short to tell tones apart, so it reads as 0.
    if (count < kRate / 50)
        return 0;
    const double power = goertzelPower(m_samples.constData() + m_samples.size() - count, count, hz);
    // Rounding can leave a tiny negative power, hence the max. Half scale over 9600 samples: the
    // root is 2400, and 2 * 2400 / 9600 = 0.5.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / count;
}

void ToneMeter::startRecording() {
    QMutexLocker lock(&m_mutex);
    m_recorded.clear();
    m_recording = true;
}

QVector<qint16> ToneMeter::takeRecording() {
    QMutexLocker lock(&m_mutex);
    m_recording = false;
    return std::exchange(m_recorded, {});
}

std::optional<int> longestDropoutMs(const QVector<qint16> &samples, const QList<double> &tones) {
    // 480 samples, or 10 ms; a shorter remainder at the end is ignored.
    constexpr int block = kRate / 100;
    const qsizetype blocks = samples.size() / block;
    QVector<bool> audible(blocks, false);
    for (double hz : tones) {
        QVector<double> levels;
        for (qsizetype b = 0; b < blocks; ++b)
            levels.append(2.0 *
                          std::sqrt(std::max(
                              goertzelPower(samples.constData() + b * block, block, hz), 0.0)) /
                          block);
        QVector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        // The 90th percentile, so a tone missing from much of the recording still gets its playing
        // level: of 100 blocks it takes sorted[90], the tone's level even if 90 blocks were
        // silent.
        const double usual = sorted.isEmpty() ? 0 : sorted[sorted.size() * 9 / 10];
        // A block is audible if one tone suffices. With a usual level of 0.4 that takes 0.1; a
        // tone whose usual level is 0.02 or less adds nothing, so noise is not taken for it.
        for (qsizetype b = 0; b < blocks; ++b)
            audible[b] = audible[b] || (usual > 0.02 && levels[b] >= usual / 4);
    }
    int longest = 0, current = 0;
    bool heard = false;
    // Silence before the first audible block is skipped, silence at the end counts. Off, on, off,
    // off, off, on gives 30 ms.
    for (bool on : std::as_const(audible)) {
        if (on) {
            heard = true;
            current = 0;
        } else if (heard) {
            longest = std::max(longest, ++current);
        }
    }
    if (!heard)
        return std::nullopt;
    return longest * 10;
}

qint64 ToneMeter::fedMs() const {
    QMutexLocker lock(&m_mutex);
    return m_fed * 1000 / kRate;
}

uint64_t packetsReceived(const GstMediaEngine &engine) {
    uint64_t total = 0;
    for (const JitterBuffer::Stats &stream : engine.receiveStats())
        total += stream.received;
    return total;
}

bool waitForAudio(const ToneMeter &meter, int ms) {
    const qint64 until = meter.fedMs() + ms;
    // Measured in fed audio, not in time passed; the timeout ends the wait with false if the tap
    // stalls.
    return waitUntil([&] { return meter.fedMs() >= until; }, 20000 + ms);
}

bool ToneMeter::hears(double hz) const {
    // Other frequencies, away from every tone the tests use and their neighbours.
    double others = 0;
    // amplitude() takes the mutex on each call and QMutex is not recursive, so it must not be held
    // here.
    for (double reference : {310.0, 530.0, 1230.0, 1570.0})
        others = std::max(others, amplitude(reference));
    const double level = amplitude(hz);
    return level > 0.02 && level > 8 * others;
}

bool ToneMeter::silentAt(double hz) const {
    constexpr int windowMs = 200;
    {
        // Too little audio makes amplitude() return 0, which would pass for silence. The lock ends
        // with this block because amplitude() takes it again.
        QMutexLocker lock(&m_mutex);
        if (m_samples.size() < kRate * windowMs / 1000)
            return false;
    }
    return amplitude(hz, windowMs) < 0.004;
}

Member::Member(int toneHz, bool processing)
    : meter(std::make_shared<ToneMeter>()), processing(processing) {
    MediaEngineConfig config;
    config.syntheticAudio = true;
    config.stunServer.clear();
    config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    engine = std::make_unique<GstMediaEngine>(config);
    // The tap holds its own share of the meter, so the meter lives as long as the tap does.
    engine->setOutputTap(
        [meter = meter](qint64, const qint16 *samples, int count) { meter->feed(samples, count); });
    stream = capture(toneHz);
}

Member::~Member() {
    // Members are destroyed after this body, so the engine still exists while the release is
    // awaited.
    if (stream)
        await(stream->release());
}

MediaStream *Member::capture(int hz) {
    QVariantList optional{
        QVariantMap{{QStringLiteral("sourceId"), QStringLiteral("synthetic-tone-%1").arg(hz)}}};
    for (const char *key : {"echoCancellation", "noiseSuppression", "autoGainControl"})
        optional.append(QVariantMap{{QString::fromLatin1(key), processing}});
    const QVariantMap request{
        {QStringLiteral("video"), false},
        {QStringLiteral("audio"), QVariantMap{{QStringLiteral("mandatory"), QVariantMap{}},
                                              {QStringLiteral("optional"), optional}}}};
    return await(engine->getUserMedia(request));
}

namespace {

void forwardCandidates(PeerConnection *from, PeerConnection *to, Link *link) {
    QObject::connect(from, &PeerConnection::iceCandidate, to, [to, link](const IceCandidate &c) {
        if (!c.sdpMid || !c.sdpMLineIndex)
            ++link->candidatesWithoutMid;
        // The target and candidate are parameters, so the coroutine keeps its own copies after the
        // signal returns; the QPointer covers a target already destroyed.
        [](QPointer<PeerConnection> target, IceCandidate candidate) -> QCoro::Task<> {
            if (target)
                co_await target->addIceCandidate(candidate);
        }(to, c);
    });
}

// The order is fixed: an answer can be made only once the offer is the remote description, and the
// offerer accepts it only after setting its own offer.
QCoro::Task<> negotiate(PeerConnection *offerer, PeerConnection *answerer) {
    const SessionDescription offer = co_await offerer->createOffer();
    co_await offerer->setLocalDescription(offer);
    co_await answerer->setRemoteDescription(offer);
    const SessionDescription answer = co_await answerer->createAnswer();
    co_await answerer->setLocalDescription(answer);
    co_await offerer->setRemoteDescription(answer);
}

PeerConnection *makeConnection(Member &member, QPointer<MediaTrack> *received, QString *stream) {
    PeerConnection *connection = await(member.engine->createPeerConnection());
    // Connected before negotiation so the track is not missed. A track without a stream leaves
    // both outputs as they were.
    QObject::connect(connection, &PeerConnection::track,
                     [received, stream](MediaTrack *track, const QList<MediaStream *> &streams) {
                         if (streams.isEmpty())
                             return;
                         *received = track;
                         *stream = streams.first()->id();
                     });
    for (MediaTrack *track : member.stream->audioTracks())
        await(connection->addTrack(track, member.stream));
    return connection;
}

} // namespace

std::unique_ptr<Link> connectMembers(Member &a, Member &b) {
    auto link = std::make_unique<Link>();
    link->offerer = makeConnection(a, &link->trackAtOfferer, &link->streamAtOfferer);
    link->answerer = makeConnection(b, &link->trackAtAnswerer, &link->streamAtAnswerer);
    // Must precede negotiate(): setting a local description starts gathering, and earlier
    // candidates would be lost.
    forwardCandidates(link->offerer, link->answerer, link.get());
    forwardCandidates(link->answerer, link->offerer, link.get());
    await(negotiate(link->offerer, link->answerer));
    const bool connected = waitUntil([&] {
        return link->trackAtOfferer && link->trackAtAnswerer &&
               link->offerer->connectionState() == PeerConnection::State::Connected &&
               link->answerer->connectionState() == PeerConnection::State::Connected;
    });
    if (!connected)
        qWarning() << "offerer" << link->offerer->connectionState() << bool(link->trackAtOfferer)
                   << "answerer" << link->answerer->connectionState()
                   << bool(link->trackAtAnswerer);
    if (!connected) {
        // qFail() records the failure but does not leave the test function, so callers must check
        // for null.
        QTest::qFail("the two engines did not connect", __FILE__, __LINE__);
        return nullptr;
    }
    return link;
}

void closeLink(Link &link) {
    for (PeerConnection *connection : {link.offerer.data(), link.answerer.data()})
        if (connection)
            await(connection->close());
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    // Events are handled during the wait, which lets signals and coroutines move on.
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace mediatest
