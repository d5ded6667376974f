// Two updaters on one installation. The one that comes second, while the first swaps files,
// touches nothing and says why with its own exit code; a recovery waits for the first to finish.
// In the end the installation holds exactly the new version, and the first starts its client.
#include "harness.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace updtest;

namespace {

constexpr int kAnotherUpdater = 10;
constexpr int kBulk = 300; // files besides the programs, as many as a real installation's
constexpr const char *kBusy = "another updater is working on";

struct World {
    Fixture f;
    fs::path v2 = f.root / "v2";

    World() {
        f.writeInstallation(f.install, "1.0.0", false, kBulk);
        f.writeInstallation(v2, "2.0.0", true, kBulk);
        writeBytes(f.archive, f.signedArchiveOf(v2));
    }

    void expectNewVersion(const std::string &when) {
        const std::string diff = difference(snapshot(v2), snapshot(f.install));
        expect(diff.empty(), when + ", the installation is not exactly the new version:" + diff);
        expect(!fs::exists(f.install / ".tavri-update" / "plan"), when + ", a plan is left");
    }
};

// A second updater, and a recovery that may not wait, while the first is stopped half-way
// through its swap: neither changes a file; the first then completes.
void secondUpdaterWhileTheFirstSwaps() {
    beginCase("a second updater and a hurried recovery while the first swaps change nothing");
    World w;
    Child first = w.f.startUpdater(true, {"TAVRI_UPDATER_TEST_FAULT=pause-after-swaps:100"});
    std::string firstLog;
    expect(readUntil(first.err, "paused after 100 swapped files", firstLog),
           "the first updater did not reach the middle of its swap:\n" + firstLog);
    const Tree halfWay = snapshot(w.f.install);
    const Bytes plan = readBytes(w.f.install / ".tavri-update" / "plan");
    expect(!plan.empty(), "the first updater has no plan on disk");

    std::string log;
    int status = w.f.runUpdater(log);
    expect(exitCode(status) == kAnotherUpdater,
           "the second updater: " + describeStatus(status) + "\n" + log);
    expect(log.find(kBusy) != std::string::npos, "the second updater did not say why:\n" + log);

    Child recovery = spawn({w.f.updater().string(), "--recover", w.f.install.string()}, false, true,
                           {"TAVRI_UPDATER_LOCK_WAIT_MS=0"});
    log = readToEnd(recovery.err);
    status = reap(recovery);
    expect(exitCode(status) == kAnotherUpdater,
           "the recovery that may not wait: " + describeStatus(status) + "\n" + log);

    expect(difference(halfWay, snapshot(w.f.install)).empty(),
           "a file changed under the first updater");
    expect(readBytes(w.f.install / ".tavri-update" / "plan") == plan,
           "the first updater's plan changed");

    close(first.in); // let the first go on
    first.in = -1;
    firstLog += readToEnd(first.err);
    status = reap(first);
    expect(exitCode(status) == 0, "the first updater: " + describeStatus(status) + "\n" + firstLog);
    w.expectNewVersion("after the first updater");
    expect(w.f.nextReport() == reportOf("2.0.0"), "the first updater did not start the client");
}

// A recovery (as the client's start runs it) waits for the updater at work, then finds nothing
// left to do.
void recoveryWaitsForTheUpdaterAtWork() {
    beginCase("a recovery waits for the updater at work");
    World w;
    Child first = w.f.startUpdater(true, {"TAVRI_UPDATER_TEST_FAULT=pause-after-swaps:50"});
    std::string firstLog;
    expect(readUntil(first.err, "paused after 50 swapped files", firstLog),
           "the first updater did not reach the middle of its swap:\n" + firstLog);
    Child recovery =
        spawn({w.f.updater().string(), "--recover", w.f.install.string()}, false, true);
    std::string log;
    expect(readUntil(recovery.err, "waiting for another updater", log),
           "the recovery did not wait for the lock:\n" + log);

    close(first.in);
    first.in = -1;
    firstLog += readToEnd(first.err);
    int status = reap(first);
    expect(exitCode(status) == 0, "the first updater: " + describeStatus(status) + "\n" + firstLog);
    log += readToEnd(recovery.err);
    status = reap(recovery);
    expect(exitCode(status) == 0, "the recovery: " + describeStatus(status) + "\n" + log);
    expect(log.find("no interrupted update") != std::string::npos,
           "the recovery found something to undo after the first updater:\n" + log);
    w.expectNewVersion("after both");
    expect(w.f.nextReport() == reportOf("2.0.0"), "the first updater did not start the client");
}

// The race as it happens: a second updater started the moment the first begins to swap.
void raceRepeated() {
    constexpr int kTries = 15;
    for (int i = 1; i <= kTries; ++i) {
        beginCase("race " + std::to_string(i) + " of " + std::to_string(kTries) +
                  ": a second updater started as the first begins to swap");
        World w;
        Child first = w.f.startUpdater(false);
        std::string firstLog;
        expect(readUntil(first.err, "swapping ", firstLog),
               "the first updater did not begin to swap:\n" + firstLog);
        Child second = w.f.startUpdater(false);
        const std::string secondLog = readToEnd(second.err);
        const int secondStatus = reap(second);
        firstLog += readToEnd(first.err);
        const int firstStatus = reap(first);
        expect(exitCode(firstStatus) == 0,
               "the first updater: " + describeStatus(firstStatus) + "\n" + firstLog);
        expect(exitCode(secondStatus) == kAnotherUpdater,
               "the second updater: " + describeStatus(secondStatus) + "\n" + secondLog);
        w.expectNewVersion("after the race");
        expect(w.f.nextReport() == reportOf("2.0.0"), "the new client was not started");
    }
}

} // namespace

int main() {
    secondUpdaterWhileTheFirstSwaps();
    recoveryWaitsForTheUpdaterAtWork();
    raceRepeated();
    return finish();
}
