// The updater killed at points of the swap. Its next run (or "updater --recover") puts back the
// version installed before, or completes the update once every file was in place, and a rerun
// then installs the update.
#include "harness.h"

#include <csignal>
#include <sys/wait.h>

using namespace updtest;

namespace {

struct Case {
    const char *name;
    std::string fault;           // TAVRI_UPDATER_TEST_FAULT
    bool recoverFirst;           // run "updater --recover" before the rerun
    const char *afterRecovery;   // version installed after "--recover"
    const char *recoveryLogLine; // what the next run says it did
};

void expectInstalled(Fixture &f, const fs::path &tree, const std::string &when) {
    const std::string diff = difference(snapshot(tree), snapshot(f.install));
    expect(diff.empty(),
           when + ", the installation differs from " + tree.filename().string() + ":" + diff);
}

void run(const Case &c) {
    beginCase(c.name);
    Fixture f;
    const fs::path v1 = f.root / "v1";
    const fs::path v2 = f.root / "v2";
    f.writeInstallation(v1, "1.0.0", false);
    f.writeInstallation(v2, "2.0.0", true);
    writeBytes(f.archive, f.signedArchiveOf(v2));

    std::string log;
    int status = f.runUpdater(log, {"TAVRI_UPDATER_TEST_FAULT=" + c.fault});
    expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
           "the updater was not killed: " + describeStatus(status) + "\n" + log);
    const Tree halfWay = snapshot(f.install);
    expect(!difference(snapshot(v1), halfWay).empty(), "the kill came before any file moved");

    if (c.recoverFirst) {
        Child recovery =
            spawn({f.updater().string(), "--recover", f.install.string()}, false, true);
        log = readToEnd(recovery.err);
        status = reap(recovery);
        expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
               "updater --recover: " + describeStatus(status) + "\n" + log);
        expect(log.find(c.recoveryLogLine) != std::string::npos,
               "recovery did not say \"" + std::string(c.recoveryLogLine) + "\":\n" + log);
        const std::string version = c.afterRecovery;
        expectInstalled(f, version == "1.0.0" ? v1 : v2, "after recovery");
        expect(f.runClient() == reportOf(version), "the recovered client does not run");
    }

    status = f.runUpdater(log);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "the rerun: " + describeStatus(status) + "\n" + log);
    if (!c.recoverFirst)
        expect(log.find(c.recoveryLogLine) != std::string::npos,
               "the rerun did not say \"" + std::string(c.recoveryLogLine) + "\":\n" + log);
    expectInstalled(f, v2, "after the rerun");
    expect(f.nextReport() == reportOf("2.0.0"), "the rerun did not start the new client");
}

// Windows renames the running updater away before the new one comes in; killed in between, the
// installation has no updater at its place, and the client's start recovers with the saved one.
void updaterMissingAfterTheKill() {
    beginCase("killed while its own file was away: the client's start uses the saved updater");
    Fixture f;
    const fs::path v1 = f.root / "v1";
    const fs::path v2 = f.root / "v2";
    f.writeInstallation(v1, "1.0.0", false);
    f.writeInstallation(v2, "2.0.0", true);
    writeBytes(f.archive, f.signedArchiveOf(v2));
    std::string log;
    const int status = f.runUpdater(log, {"TAVRI_UPDATER_TEST_FAULT=kill-after-swaps:8"});
    expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
           "the updater was not killed: " + describeStatus(status) + "\n" + log);
    expect(fs::exists(f.install / ".tavri-update" / "backup" / "updater" / "updater"),
           "the old updater was not saved before the kill");
    fs::remove(f.updater());

    expect(f.runClient() == reportOf("1.0.0"), "the client's start did not undo the update");
    expectInstalled(f, v1, "after the client's start");
}

} // namespace

int main() {
    // v2 has 9 files; the swap plan puts them in name order.
    const char *undone = "undoing an update that was interrupted";
    const char *finished = "finishing an update that was interrupted";
    const std::vector<Case> cases = {
        {"killed after the first file", "kill-after-swaps:1", true, "1.0.0", undone},
        {"killed half-way, then rerun", "kill-after-swaps:5", false, "", undone},
        {"killed after the last file, before the commit", "kill-after-swaps:9", true, "1.0.0",
         undone},
        {"killed after the commit, before the clean-up", "kill-after-commit", true, "2.0.0",
         finished},
        {"killed after the commit, then rerun", "kill-after-commit", false, "", finished},
    };
    for (const Case &c : cases)
        run(c);
    updaterMissingAfterTheKill();
    return finish();
}
