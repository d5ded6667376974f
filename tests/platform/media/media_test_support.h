#pragma once

#include "platform/media/gst_media_engine.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <memory>
#include <optional>

namespace mediatest {

// Keeps the last seconds of audio seen by a tap and measures tones in it with the
// Goertzel algorithm.
class ToneMeter {
public:
    void feed(const qint16 *samples, int count);
    void clear();
    // Amplitude (0..1 of full scale) of the tone at hz over the last windowMs.
    double amplitude(double hz, int windowMs = 200) const;
    // The tone clearly stands out: loud enough and far above other frequencies.
    bool hears(double hz) const;
    // Nothing of the tone is left in audio that did arrive: false until the meter holds a
    // whole window, so a tap that never ran is not taken for silence.
    bool silentAt(double hz) const;
    // How much audio (in milliseconds) has been fed since the meter was made.
    qint64 fedMs() const;

    // Keeps everything from now on, besides the last seconds, until takeRecording().
    void startRecording();
    QVector<qint16> takeRecording();

private:
    mutable QMutex m_mutex;
    QVector<qint16> m_samples;
    qint64 m_fed = 0;
    bool m_recording = false;
    QVector<qint16> m_recorded;
};

// The longest stretch (in milliseconds, 10 ms steps) in which none of the tones is heard
// (each below a quarter of its usual level), from the first moment one of them is heard;
// nothing when none of them is ever heard.
std::optional<int> longestDropoutMs(const QVector<qint16> &samples, const QList<double> &tones);

// Waits until `ms` more milliseconds of audio have reached the meter.
bool waitForAudio(const ToneMeter &meter, int ms);

// Packets the engine's received streams have taken in so far, all of them together.
uint64_t packetsReceived(const GstMediaEngine &engine);

// One member of a call: an engine on synthetic audio with a tone as microphone, loopback
// ICE only, and a meter on its output.
struct Member {
    explicit Member(int toneHz, bool processing = true);
    ~Member();

    // Captures the tone at hz (processing switched as the member was made).
    MediaStream *capture(int hz);

    std::unique_ptr<GstMediaEngine> engine;
    std::shared_ptr<ToneMeter> meter;
    QPointer<MediaStream> stream;
    bool processing;
};

// The two ends of one connection, negotiated with trickled candidates.
struct Link {
    QPointer<PeerConnection> offerer;
    QPointer<PeerConnection> answerer;
    QPointer<MediaTrack> trackAtOfferer;  // what the offerer receives
    QPointer<MediaTrack> trackAtAnswerer; // what the answerer receives
    QString streamAtOfferer;
    QString streamAtAnswerer;
    int candidatesWithoutMid = 0;
};

// Connects a (offering) and b; null, with a test failure recorded, when it does not connect.
std::unique_ptr<Link> connectMembers(Member &a, Member &b);
void closeLink(Link &link);

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

} // namespace mediatest

#include "media_test_support_impl.h"
