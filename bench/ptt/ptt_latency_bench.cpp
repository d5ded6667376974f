// Push-to-talk latency: from a key edge typed through XTest to the microphone track's enabled
// switch, through the X11 key watcher read on the Qt event loop, the hook's queued task and the
// voice session, on a private Xvfb. The voice session holds a real capture of the GStreamer
// engine (its synthetic microphone). Prints the distribution over a few hundred edges and exits
// non-zero when the goal is missed. Then the same for the Windows hook under Wine.

#include "platform/keys/push_to_talk.h"
#include "platform/media/media_engine.h"
#include "settings/user_settings.h"
#include "x_key_client.h"
#include "xvfb_server.h"

#include "voice/voice_host.h"
#include "voice/voice_session.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The first edges are checked like the others but not timed into the result, so one-time start-up
// costs do not distort the high percentiles.
constexpr int warmUpEdges = 20;
// With 600 values the p99 is the one at index 593, so six slower edges do not decide the goal.
constexpr int measuredEdges = 600; // 300 presses and their releases
constexpr double goalP99Ms = 5.0;

// The workspace as the voice session sees it, with the real engine and push-to-talk on.
struct BenchHost : VoiceHost {
    std::unique_ptr<MediaEngine> engine;
    UserSettings settings;
    BenchHost() {
        MediaEngineConfig config;
        config.syntheticAudio = true;
        engine = createMediaEngine(config);
        settings.loadPttEnabled(true);
        settings.loadPttKeyCode(163);
    }
    void emitVoiceEvent(const QString &, const QJsonObject &) override {}
    void voiceToast(const QString &text, bool) override {
        std::fprintf(stderr, "toast: %s\n", qPrintable(text));
    }
    bool workspaceShown() const override { return true; }
    MediaEngine *mediaEngine() override { return engine.get(); }
    UserSettings *userSettings() override { return &settings; }
    QCoro::Task<std::optional<QString>> chooseMicrophone(QPointF, QList<MediaDeviceInfo>,
                                                         QString) override {
        co_return std::nullopt;
    }
};

// Needs at least one value. The index is rounded down: for 600 values and 0.5, 299.5 becomes 299.
// runBench calls it only after a successful run, when the list is full.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

int runBench() {
    XTestKeyboard keyboard;
    std::string error;
    if (!keyboard.open(error)) {
        std::fprintf(stderr, "FAIL: %s\n", error.c_str());
        return 1;
    }
    const unsigned keycode = keyboard.keycodeOf(XK_Control_R);

    BenchHost host;
    VoiceSession voice;
    voice.setHost(&host);
    QCoro::waitFor(voice._joinVoice(QStringLiteral("1"), QStringLiteral("bench")));
    if (!voice.inVoice() || !voice.localStream() || voice.localStream()->audioTracks().isEmpty() ||
        !voice.muted()) {
        std::fprintf(stderr, "FAIL: the voice session did not join muted with a capture\n");
        return 1;
    }
    MediaTrack *track = voice.localStream()->audioTracks().first();

    PushToTalk ptt; // on this platform's key watcher
    ptt.setKeyCodeSource([] { return std::optional<int>(163); });

    std::vector<double> latencies;
    int edges = 0;
    Clock::time_point sent;
    const auto sendEdge = [&] {
        sent = Clock::now();
        keyboard.send(keycode, edges % 2 == 0);
    };
    ptt.installPttHook([&](bool down) {
        voice._onPttChange(down);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (down != (edges % 2 == 0) || track->isEnabled() != down) {
            std::fprintf(stderr, "FAIL: edge %d came as %s with the track %s\n", edges,
                         down ? "down" : "up", track->isEnabled() ? "enabled" : "disabled");
            QCoreApplication::exit(1);
            return;
        }
        if (edges >= warmUpEdges)
            latencies.push_back(ms);
        if (++edges == warmUpEdges + measuredEdges) {
            QCoreApplication::exit(0);
            return;
        }
        sendEdge();
    });
    if (!ptt.available()) {
        std::fprintf(stderr, "FAIL: the key watcher could not be installed\n");
        return 1;
    }

    QTimer::singleShot(0, sendEdge);
    QTimer::singleShot(std::chrono::seconds(120), [] {
        std::fprintf(stderr, "FAIL: the edges did not all arrive within 120 s\n");
        QCoreApplication::exit(1);
    });
    const int result = QCoreApplication::exec();
    ptt.removePttHook();
    QCoro::waitFor(voice._leaveVoice());
    if (result != 0)
        return result;

    const double p50 = percentile(latencies, 0.50);
    const double p99 = percentile(latencies, 0.99);
    const double max = percentile(latencies, 1.0);
    std::printf(
        "push-to-talk key edge to microphone track switched, %zu edges: p50 %.3f ms, p99 %.3f ms, "
        "max %.3f ms\n",
        latencies.size(), p50, p99, max);
    const bool met = p99 < goalP99Ms;
    std::printf("goal: p99 < %.0f ms: %s\n", goalP99Ms, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const int x11 = runWithXvfb([&] {
        QCoreApplication app(argc, argv);
        return runBench();
    });
    // The Windows hook under Wine: key-down to the microphone switch
    // (bench/ptt/wine_hook_latency.py prints its figures and goal).
    std::fflush(stdout);
    const int wine = std::system(TAVRI_WINE_HOOK_BENCH);
    return x11 != 0 ? x11 : (wine != 0 ? 1 : 0);
}
