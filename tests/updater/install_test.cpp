// A release made by scripts/release is installed over a running client once that client ends,
// and the new client is started; a later update removes what the last one installed and the new
// one no longer has, and leaves files it never installed alone.
#include "harness.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace updtest;

namespace {

// Runs scripts/release on `tree` and returns its signed archive.
Bytes release(Fixture &f, const fs::path &tree, const std::string &version) {
    const fs::path secret = f.root / "keys" / "update.key";
    fs::create_directories(secret.parent_path());
    writeFile(secret, updater::toHex(std::span(f.secretKey.data(), updater::kSecretKeySize)));
    const fs::path out = f.root / "release";
    Child script = spawn({"/bin/bash", programFromEnvironment("TAVRI_RELEASE_SCRIPT").string(),
                          "--from", tree.string(), "--version", version, "--out", out.string(),
                          "--key", secret.string()},
                         false, true);
    const std::string output = readToEnd(script.err);
    const int status = reap(script);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "scripts/release: " + describeStatus(status) + "\n" + output);
    // scripts/release is expected to name its result after the version, such as
    // tavrichat-2.0.0.zip.
    return readBytes(out / ("tavrichat-" + version + ".zip"));
}

// `expected` is filled with the tree this update should leave, and the next case uses it to check
// its own starting point.
void installOverRunningClient(Fixture &f, Tree &expected) {
    beginCase("installs once the running client ends, then starts the new client");
    const fs::path tree = f.root / "v2";
    f.writeInstallation(tree, "2.0.0", true);
    writeBytes(f.archive, release(f, tree, "2.0.0"));
    // The release does not contain this file, so it must survive the update; writing it ahead of
    // the `before` snapshot makes it part of that comparison too.
    writeFile(f.install / "notes.txt", "the user's own file");
    const Tree before = snapshot(f.install);

    Child client = spawn({f.client().string()}, true, false);
    // Waiting for the report proves the old client is running before the updater looks for
    // clients.
    expect(f.nextReport() == reportOf("1.0.0"), "the old client did not start");
    Child updater =
        spawn({f.updater().string(), f.archive.string(), f.client().string(), f.install.string()},
              false, true);
    std::string log;
    // This log line marks the moment to compare files: the updater has seen the client and is
    // holding back.
    expect(readUntil(updater.err, "waiting for 1 running client", log),
           "the updater did not wait for the running client:\n" + log);
    expect(difference(before, snapshot(f.install)).empty(),
           "files changed while the client was running");

    // The client has to end before the updater's output is read to its end, since the updater is
    // waiting for it. Setting `in` to -1 keeps reap from closing that descriptor number again.
    close(client.in); // the client ends
    client.in = -1;
    reap(client);
    log += readToEnd(updater.err);
    const int status = reap(updater);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "updater: " + describeStatus(status) + "\n" + log);

    // The source tree plus the user's file is the whole expected result; snapshot leaves out the
    // log that the updater wrote into the installation.
    expected = snapshot(tree);
    expected["notes.txt"] = "the user's own file";
    const std::string diff = difference(expected, snapshot(f.install));
    expect(diff.empty(), "installed files differ from the release:" + diff);
    expect(f.nextReport() == reportOf("2.0.0"), "the new client was not started");
    expect(!fs::exists(f.archive), "the installed archive was left in the temporary folder");
    const Bytes written = readBytes(f.install / "updater" / "updater.log");
    const std::string logFile(written.begin(), written.end());
    expect(logFile.find("signature verified") != std::string::npos &&
               logFile.find("installed") != std::string::npos,
           "the log beside the updater does not tell the update:\n" + logFile);
}

void removeWhatTheNewVersionDropped(Fixture &f, const Tree &installed) {
    beginCase("a later update removes files the last one installed and the new one lacks");
    const fs::path tree = f.root / "v3";
    f.writeInstallation(tree, "3.0.0", false);
    // Signed directly here; the release script is exercised by the previous case.
    writeBytes(f.archive, f.signedArchiveOf(tree));
    expect(installed.count("lib/extra.txt") == 1, "the previous update did not add lib/extra.txt");

    std::string log;
    const int status = f.runUpdater(log);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "updater: " + describeStatus(status) + "\n" + log);
    Tree expected = snapshot(tree);
    expected["notes.txt"] = "the user's own file";
    const std::string diff = difference(expected, snapshot(f.install));
    expect(diff.empty(), "installed files differ from the release:" + diff);
    expect(f.nextReport() == reportOf("3.0.0"), "the new client was not started");
}

} // namespace

int main() {
    // Both cases share one Fixture and run in this order, since the second updates what the first
    // installed.
    Fixture f;
    Tree installed;
    installOverRunningClient(f, installed);
    removeWhatTheNewVersionDropped(f, installed);
    return finish();
}
