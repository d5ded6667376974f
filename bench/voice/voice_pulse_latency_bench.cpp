// Mouth-to-ear latency through the user's real audio path, our client against Chromium, in
// one run. A private PulseAudio daemon at 48 kHz gives each of four members of one voice
// channel a "mouth" (a sink the benchmark clicks into, whose monitor is the member's
// microphone) and an "ear" (a sink that is the member's speaker). Members a and b are our
// workspaces, each in a child process of its own; c and d are headless Chromium pages, each
// in a browser of its own. a and c take turns clicking, each with a tone of its own; a's and
// c's mouths and b's and d's ears are the channels of one null sink, recorded in one stream,
// and each click spoken is paired with the first one of its tone heard within a window. Then
// a leaves the channel and joins again in the same process, and starts over in a new process
// and joins, a few times each, and a -> b is measured after each.
//
//   VoicePulseLatencyBench [rounds] [clicks per round]      (3 rounds of 20 clicks by default)
//
// Prints each round and the medians over the rounds; exits 0 when our client is not slower
// than Chromium, is as fast after a rejoin and every link was heard, 1 when a goal is missed,
// 2 when it cannot run here. TAVRI_BENCH_VERBOSE=1 prints every pair of clicks.
#include "pulse_latency_run.h"
#include "voice_pulse_member.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    // Real devices: the engine is told so, and nothing else may ask for synthetic audio.
    qunsetenv("TAVRI_FAKE_AUDIO");
    qputenv("TAVRI_STUN_SERVER", "");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--member")
        return voicebench::runPulseMember(app);

    voicebench::PulseLatencyRun run;
    run.rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
    run.clicksPerRound = std::max(5, argc > 2 ? std::atoi(argv[2]) : 20);
    run.verbose = qEnvironmentVariableIntValue("TAVRI_BENCH_VERBOSE") > 0;
    return run.exec();
}
