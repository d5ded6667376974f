// The updater killed (SIGKILL) at random moments of an update. Whatever the moment, the next
// start of the client leaves exactly the old or exactly the new version, every file compared,
// and that client runs; the updater run again then installs the update.
#include "harness.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace updtest;

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int kBulk = 80;
// Files the swap moves: the programs and key (3), versionFiles with lib/extra.txt (6), the bulk.
constexpr int kSteps = 3 + 6 + kBulk;

struct Versions {
    fs::path v1, v2;
    Tree old, fresh;
};

// How long an undisturbed update takes here, until it begins to swap and in all.
struct Timing {
    Micros untilSwap{0};
    Micros swap{0};
};

Timing measure(Fixture &f, const Versions &v) {
    f.writeInstallation(f.install, "1.0.0", false, kBulk);
    writeBytes(f.archive, f.signedArchiveOf(v.v2));
    const auto start = Clock::now();
    Child updater = f.startUpdater(false, {"TAVRI_FAKE_CLIENT_REPORT=/dev/null"});
    std::string log;
    readUntil(updater.err, "swapping ", log);
    const auto swapping = Clock::now();
    log += readToEnd(updater.err);
    const int status = reap(updater);
    const auto end = Clock::now();
    expect(exitCode(status) == 0, "the undisturbed update: " + describeStatus(status) + "\n" + log);
    return {std::chrono::duration_cast<Micros>(swapping - start),
            std::chrono::duration_cast<Micros>(end - swapping)};
}

enum class KillAt { BeforeSwap, DuringSwap, AtSwapStep };

struct Run {
    KillAt when;
    Micros delay{0}; // after the start (BeforeSwap) or after the swap began (DuringSwap)
    int step = 0;    // AtSwapStep: killed by the updater itself after this many files
};

std::string describe(const Run &run) {
    switch (run.when) {
    case KillAt::BeforeSwap:
        return "killed " + std::to_string(run.delay.count()) + " us after its start";
    case KillAt::DuringSwap:
        return "killed " + std::to_string(run.delay.count()) + " us into its swap";
    case KillAt::AtSwapStep:
        return "killed after " + std::to_string(run.step) + " swapped files";
    }
    return {};
}

// Kills the updater as `run` says; true when the installation was mixed afterwards.
bool interrupt(Fixture &f, const Versions &v, const Run &run) {
    // A client this updater starts, when it gets that far, reports nowhere.
    std::vector<std::string> environment{"TAVRI_FAKE_CLIENT_REPORT=/dev/null"};
    if (run.when == KillAt::AtSwapStep)
        environment.push_back("TAVRI_UPDATER_TEST_FAULT=kill-after-swaps:" +
                              std::to_string(run.step));
    Child updater = f.startUpdater(false, environment);
    std::string log;
    if (run.when == KillAt::DuringSwap)
        readUntil(updater.err, "swapping ", log);
    if (run.when != KillAt::AtSwapStep) {
        std::this_thread::sleep_for(run.delay); // where to strike, not a wait for anything
        kill(updater.pid, SIGKILL);
    }
    log += readToEnd(updater.err);
    const int status = reap(updater);
    // The updater may have finished first.
    if (exitCode(status) != 0)
        expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
               "the updater ended otherwise: " + describeStatus(status) + "\n" + log);
    const Tree now = snapshot(f.install);
    return !difference(v.old, now).empty() && !difference(v.fresh, now).empty();
}

void nextStart(Fixture &f, const Versions &v, bool rerun) {
    const std::optional<std::string> report = f.runClient();
    const Tree now = snapshot(f.install);
    const bool isOld = difference(v.old, now).empty();
    const bool isNew = difference(v.fresh, now).empty();
    expect(isOld || isNew, "after the client's start, the installation is mixed: against the old" +
                               difference(v.old, now) + "; against the new" +
                               difference(v.fresh, now));
    expect(report == reportOf(isNew ? "2.0.0" : "1.0.0"),
           "the client reports " + report.value_or("nothing"));
    for (const char *left : {"plan", "committed"})
        expect(!fs::exists(f.install / ".tavri-update" / left),
               std::string("the client's start left .tavri-update/") + left);
    if (!rerun || isNew)
        return;
    std::string log;
    const int status = f.runUpdater(log);
    expect(exitCode(status) == 0, "the updater run again: " + describeStatus(status) + "\n" + log);
    expect(difference(v.fresh, snapshot(f.install)).empty(),
           "the updater run again did not install exactly the new version");
    expect(f.nextReport() == reportOf("2.0.0"), "the updater run again started no new client");
}

} // namespace

int main() {
    Fixture f;
    Versions v{f.root / "v1", f.root / "v2", {}, {}};
    f.writeInstallation(v.v1, "1.0.0", false, kBulk);
    f.writeInstallation(v.v2, "2.0.0", true, kBulk);
    v.old = snapshot(v.v1);
    v.fresh = snapshot(v.v2);
    const Timing timing = measure(f, v);

    // Random moments over the whole run, and more within the swap, where the mixing happens;
    // then exact steps of the swap, so that mixed installations are met whatever the timing.
    std::mt19937 random(std::random_device{}());
    const auto within = [&](Micros span) {
        return Micros(std::uniform_int_distribution<long long>(0, span.count())(random));
    };
    std::vector<Run> runs;
    for (int i = 0; i < 10; ++i)
        runs.push_back({KillAt::BeforeSwap, within(timing.untilSwap + timing.swap)});
    for (int i = 0; i < 20; ++i)
        runs.push_back({KillAt::DuringSwap, within(timing.swap + timing.swap / 4)});
    for (int i = 0; i < 6; ++i)
        runs.push_back(
            {KillAt::AtSwapStep, {}, std::uniform_int_distribution<int>(1, kSteps - 1)(random)});

    int mixed = 0;
    int number = 0;
    for (const Run &run : runs) {
        ++number;
        beginCase("run " + std::to_string(number) + ": " + describe(run));
        fs::remove_all(f.install / ".tavri-update");
        f.writeInstallation(f.install, "1.0.0", false, kBulk);
        fs::remove(f.install / "lib" / "extra.txt"); // left by the last run's new version
        writeBytes(f.archive, f.signedArchiveOf(v.v2));
        expect(difference(v.old, snapshot(f.install)).empty(), "the run starts from a mixed state");
        const bool wasMixed = interrupt(f, v, run);
        mixed += wasMixed ? 1 : 0;
        if (run.when == KillAt::AtSwapStep)
            expect(wasMixed, "a kill in the middle of the swap left no mixed installation");
        nextStart(f, v, number % 3 == 0);
    }
    std::cout << "swap took " << timing.swap.count() << " us; " << mixed << " of " << runs.size()
              << " kills left the installation mixed until the next start" << std::endl;
    return finish();
}
