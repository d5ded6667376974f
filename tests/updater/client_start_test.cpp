// The real client's executable, started over an installation that a killed updater left with a
// library it cannot load, has the update undone before it loads that library, and starts.
#include "crafted_zip.h"
#include "harness.h"

#include <csignal>
#include <sys/wait.h>

using namespace updtest;

namespace {

// Paths only; the files lie under the fixture's root.
struct Installation {
    fs::path folder;
    fs::path client;
    fs::path updater;
    fs::path core; // the client's library
    fs::path coreTarget;
};

// The built client and its library (linked, not copied: it is large), with the updater and key.
Installation install(Fixture &f) {
    Installation i;
    i.folder = f.root / "real";
    i.client = i.folder / "tavri-chat";
    i.updater = i.folder / "updater" / "updater";
    i.coreTarget = programFromEnvironment("TAVRI_CORE");
    i.core = i.folder / i.coreTarget.filename();
    // Creates the installation folder as well, being the parent of the updater's, so it must come
    // before the copies.
    fs::create_directories(i.updater.parent_path());
    fs::copy_file(programFromEnvironment("TAVRI_CLIENT"), i.client);
    fs::copy_file(programFromEnvironment("TAVRI_UPDATER"), i.updater);
    fs::create_symlink(i.coreTarget, i.core);
    // The public half of the fixture's key pair, in hex: archives signed with `f.secretKey` are
    // then accepted by this updater.
    writeFile(i.updater.parent_path() / "update_key.pub", updater::toHex(f.publicKey) + "\n");
    return i;
}

// Runs the client until its first frame; its exit status and standard error.
int runClient(const Fixture &f, const Installation &i, std::string &err) {
    // Offscreen and software rendering do without a display or a graphics card, and the home
    // folders under the fixture's root keep the user's own settings out of the run.
    Child client = spawn({i.client.string(), "--quit-after-first-frame"}, false, true,
                         {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software",
                          "HOME=" + (f.root / "home").string(),
                          "XDG_CONFIG_HOME=" + (f.root / "home" / "config").string()});
    // Read to the end before reaping: a client blocked on a full pipe would never exit.
    err = readToEnd(client.err);
    return reap(client);
}

// The counterpart of the next case: it shows that the client really depends on the file at this
// path, without which a successful start after the undo would prove nothing.
void unloadableLibraryStopsTheClient(Fixture &f, const Installation &i) {
    beginCase("the client does not start with a library it cannot load");
    // The link must go first, since writing through it would overwrite the built library itself.
    fs::remove(i.core);
    writeFile(i.core, "not a library");
    std::string err;
    const int status = runClient(f, i, err);
    expect(exitCode(status) == 1, "the client: " + describeStatus(status) + "\n" + err);
    expect(err.find(i.core.filename().string()) != std::string::npos,
           "the client did not name the library it could not load:\n" + err);
    // The next case uses the same installation and needs the link back.
    fs::remove(i.core);
    fs::create_symlink(i.coreTarget, i.core);
}

void interruptedUpdateIsUndoneFirst(Fixture &f, const Installation &i) {
    beginCase("the client's start undoes an update cut off with its library swapped");
    const std::string name = i.core.filename().string();
    writeBytes(f.archive,
               updater::signArchive(craftZip({{name, "not a library"}}, f.root), f.secretKey));
    // The archive holds one file, so the kill after the first swap leaves the library replaced and
    // the update unfinished.
    Child killed =
        spawn({i.updater.string(), f.archive.string(), i.client.string(), i.folder.string()}, false,
              true, {"TAVRI_UPDATER_TEST_FAULT=kill-after-swaps:1"});
    std::string log = readToEnd(killed.err);
    int status = reap(killed);
    expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
           "the updater was not killed: " + describeStatus(status) + "\n" + log);
    // A plain file in place of the link shows that the swap took place, and the plan is what the
    // client's start needs to undo it.
    expect(!fs::is_symlink(i.core) && fs::exists(i.folder / ".tavri-update" / "plan"),
           "the updater was not killed with the library swapped");

    status = runClient(f, i, log);
    expect(exitCode(status) == 0, "the client: " + describeStatus(status) + "\n" + log);
    expect(log.find("undoing an update that was interrupted") != std::string::npos,
           "the client's start did not have the update undone:\n" + log);
    // The link itself has to be back, with its old target; a copy of the library would not do.
    expect(fs::is_symlink(i.core) && fs::read_symlink(i.core) == i.coreTarget,
           "the client's library is not the one installed before");
    expect(!fs::exists(i.folder / ".tavri-update" / "plan"), "the plan is left");
}

} // namespace

// The cases share one installation and run in this order; the first restores what it changed.
int main() {
    Fixture f;
    const Installation i = install(f);
    unloadableLibraryStopsTheClient(f, i);
    interruptedUpdateIsUndoneFirst(f, i);
    return finish();
}
