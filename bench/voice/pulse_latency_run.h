#pragma once

// One run of the PulseAudio latency benchmark (see voice_pulse_latency_bench.cpp): the
// sound server and its devices, the service and the four members, the clicks, the rounds
// before and after member a's rejoin, and the report.
#include "browser_peers.h"
#include "click_track.h"
#include "link_meter.h"
#include "pulse_daemon.h"
#include "pulse_latency_report.h"
#include "pulse_recorder.h"
#include "recording_check.h"
#include "reference_service.h"
#include "voice_bench_child.h"

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace voicebench {

class PulseLatencyRun {
public:
    int rounds = 3;
    int clicksPerRound = 20;
    // Member a then alternately leaves and joins again in its process, and starts over in a
    // new process (a first join), this many times; a round is measured after each.
    int rejoins = 3;
    bool verbose = false;

    PulseLatencyRun();
    ~PulseLatencyRun();

    // 0 when every goal holds, 1 when one is missed, 2 when the benchmark cannot run here.
    int exec();

private:
    // One member of the channel: a and b are ours, c and d browsers.
    struct Seat {
        QString letter;
        QString name;
        bool ours = false;
        QString token;
        QString mouth() const { return letter + QStringLiteral("_mouth"); }
        QString ear() const { return letter + QStringLiteral("_ear"); }
    };

    // Each stage gives an exit code to stop with, or nothing to go on.
    std::optional<int> startDevices();
    std::optional<int> startMembers();
    std::optional<int> joinAll();
    std::optional<int> startClicks();
    std::optional<int> checkDevices();
    std::optional<QList<Round>> measureRounds(const QString &phase, int count);
    std::optional<int> startOurs(const Seat &seat);
    std::optional<int> rejoin();
    // a ends its process and joins from a new one, as a user who starts the client again.
    std::optional<int> restart();
    std::optional<int> heardAgain(const QString &how);
    // Waits until the links' latencies have settled; says so when they did not in time.
    void settle(const QList<Link> &links, qint64 sinceNs);
    // Whether the recordings still share one clock.
    std::optional<int> checkRecording(const QString &when);
    // The members leave and end.
    void stopMembers();
    void teardown();

    Child &child(const Seat &seat) { return _children[seat.letter == QStringLiteral("a") ? 0 : 1]; }
    // A line per member on its connections, for a failure's message.
    void describeMembers();

    QList<Seat> _seats;
    QList<Link> _links;
    QList<RecordedSink> _recorded;
    std::unique_ptr<mediatest::PulseDaemon> _pulse;
    std::unique_ptr<PulseRecorder> _recorder;
    std::unique_ptr<LinkMeter> _meter;
    std::unique_ptr<ClickTrack> _clicks;
    std::unique_ptr<ReferenceService> _service;
    std::array<Child, 2> _children;
    BrowserPeers _browsers;
    QString _voiceId;
    qint64 _clicksFromNs = 0;
};

} // namespace voicebench
