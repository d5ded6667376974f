// The updater: installs a signed release archive over an installation of the client and starts
// the client again.
//
//   updater ARCHIVE CLIENT_EXECUTABLE INSTALLATION_FOLDER
//   updater --recover INSTALLATION_FOLDER
//
// Either form first locks the installation (.tavri-update/lock) for its whole run, so that two
// updaters never work on one installation at once: the first form gives up at once when another
// updater holds it, the second waits for it a while. A killed updater's lock goes with it.
//
// The first form waits for every process running CLIENT_EXECUTABLE to end, finishes or undoes any
// update an earlier run left half-way, verifies ARCHIVE against the key beside the updater,
// unpacks it, swaps the files in (transaction.h), deletes ARCHIVE and starts the client. When the
// archive is refused or the swap fails, the installation is left as it was and that client is
// started. The second form only finishes or undoes an interrupted update.
#include "files.h"
#include "layout.h"
#include "platform.h"
#include "signature.h"
#include "transaction.h"
#include "unpack.h"
#include "update_log.h"

#include <csignal>
#include <cstdlib>
#include <span>
#include <string>

using namespace updater;
namespace fs = std::filesystem;

namespace {

// Exit codes.
enum Exit {
    Installed = 0,
    Usage = 2,
    NotAnInstallation = 3,
    ClientStillRunning = 4,
    RecoveryFailed = 5,
    NotAuthentic = 6,
    BadArchive = 7,
    SwapFailed = 8,
    ClientNotStarted = 9,
    AnotherUpdater = 10,
};

constexpr std::chrono::seconds kClientWaitLimit{60};
// How long a recovery waits for another updater working on the installation (one waiting for
// its client to end, at most kClientWaitLimit, then swapping); an install does not wait.
constexpr std::chrono::seconds kRecoveryLockWaitLimit{90};
constexpr std::uintmax_t kMaxArchiveSize = std::uintmax_t(2) << 30;
constexpr std::uintmax_t kMaxKeyFileSize = 4096;

// The waits may be changed for tests.
std::chrono::milliseconds limitFromEnvironment(const char *name,
                                               std::chrono::milliseconds otherwise) {
    if (const char *text = std::getenv(name)) {
        char *end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end != text && *end == '\0' && value >= 0)
            return std::chrono::milliseconds(value);
    }
    return otherwise;
}

std::chrono::milliseconds clientWaitLimit() {
    return limitFromEnvironment("TAVRI_UPDATER_WAIT_LIMIT_MS", kClientWaitLimit);
}

// Takes the installation's lock; Installed when this run holds it.
int lockInstallation(const WorkPaths &paths, bool recoverOnly, platform::FileLock &lock, Log &log) {
    std::error_code ec;
    fs::create_directories(paths.work, ec);
    const std::chrono::milliseconds limit =
        limitFromEnvironment("TAVRI_UPDATER_LOCK_WAIT_MS",
                             recoverOnly ? std::chrono::milliseconds(kRecoveryLockWaitLimit)
                                         : std::chrono::milliseconds(0));
    const auto outcome = lock.acquire(
        paths.lock, limit,
        [&] { log.line("waiting for another updater working on " + displayPath(paths.install)); },
        ec);
    switch (outcome) {
    case platform::FileLock::Locked:
        return Installed;
    case platform::FileLock::Busy:
        log.line("another updater is working on " + displayPath(paths.install) +
                 "; this one changes nothing");
        return AnotherUpdater;
    case platform::FileLock::Failed:
        break;
    }
    log.line("cannot lock " + displayPath(paths.lock) + ": " + ec.message());
    return recoverOnly ? RecoveryFailed : SwapFailed;
}

int startClient(const fs::path &install, Log &log, int exitCode) {
    const fs::path client = install / fs::path(kClientExecutable);
    if (std::error_code ec = platform::startDetached(client)) {
        log.line("could not start " + displayPath(client) + ": " + ec.message());
        return exitCode == Installed ? ClientNotStarted : exitCode;
    }
    log.line("started " + displayPath(client));
    return exitCode;
}

int recover(const WorkPaths &paths, Log &log) {
    switch (recoverInterrupted(paths, log)) {
    case Recovery::NothingToDo:
        log.line("no interrupted update in " + displayPath(paths.install));
        return Installed;
    case Recovery::RolledBack:
        log.line("the version installed before the interrupted update is back");
        return Installed;
    case Recovery::Completed:
        log.line("the interrupted update is complete");
        return Installed;
    case Recovery::Failed:
        break;
    }
    return RecoveryFailed;
}

// A folder with the client in it, or one that an interrupted update left without it.
std::optional<fs::path> installationFolder(const fs::path &given, Log &log) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(given, ec), ec);
    const WorkPaths paths(folder);
    if (ec || !fs::is_directory(folder, ec) ||
        !(fs::is_regular_file(folder / fs::path(kClientExecutable), ec) ||
          fs::exists(paths.plan, ec) || fs::exists(paths.committed, ec))) {
        log.line(displayPath(given) + " is not an installation (no " +
                 std::string(kClientExecutable) + " in it)");
        return std::nullopt;
    }
    return folder;
}

bool waitForClient(const fs::path &executable, Log &log) {
    const platform::WaitResult wait =
        platform::waitForExecutableToEnd(executable, clientWaitLimit(), [&](int processes) {
            log.line("waiting for " + std::to_string(processes) +
                     " running client process(es) of " + displayPath(executable));
        });
    if (wait.outcome == platform::WaitResult::TimedOut) {
        log.line("the client is still running; nothing is installed");
        return false;
    }
    return true;
}

// Reads the archive and finds its zip bytes, once their signature checks out against the
// installation's key.
int verify(const fs::path &archive, const fs::path &keyFile, Bytes &signedArchive,
           std::span<const unsigned char> &zip, Log &log) {
    std::string error;
    std::optional<Bytes> keyText = readFile(keyFile, kMaxKeyFileSize, error);
    std::optional<PublicKey> key =
        keyText ? parsePublicKey(std::string_view(reinterpret_cast<const char *>(keyText->data()),
                                                  keyText->size()))
                : std::nullopt;
    if (!key) {
        log.line("refused: no usable update key at " + displayPath(keyFile));
        return NotAuthentic;
    }
    std::optional<Bytes> bytes = readFile(archive, kMaxArchiveSize, error);
    if (!bytes) {
        log.line("refused: " + error);
        return BadArchive;
    }
    signedArchive = std::move(*bytes);
    switch (verifyArchive(signedArchive, *key, zip)) {
    case Verdict::Valid:
        log.line("signature verified");
        return Installed;
    case Verdict::NotSigned:
        log.line("refused: the archive carries no signature (cut short or not signed)");
        return NotAuthentic;
    case Verdict::BadSignature:
        log.line("refused: the archive's signature does not match the installation's key");
        return NotAuthentic;
    }
    return NotAuthentic;
}

int update(const fs::path &archive, const fs::path &clientExecutable, const WorkPaths &paths,
           const fs::path &keyFile, Log &log) {
    log.line("updating " + displayPath(paths.install) + " from " + displayPath(archive));
    if (!waitForClient(clientExecutable, log) ||
        !waitForClient(paths.install / fs::path(kClientExecutable), log))
        return ClientStillRunning;
    if (recover(paths, log) != Installed)
        return RecoveryFailed;

    Bytes signedArchive;
    std::span<const unsigned char> zip;
    if (const int refused = verify(archive, keyFile, signedArchive, zip, log); refused != Installed)
        return startClient(paths.install, log, refused);

    std::string error;
    if (!clearWorkArea(paths, error)) {
        log.line("cannot start the update: " + error);
        return startClient(paths.install, log, SwapFailed);
    }
    std::vector<EntryName> files;
    if (!unpackArchive(zip, paths.staging, files, error)) {
        log.line("refused: " + error);
        std::string ignored;
        clearWorkArea(paths, ignored);
        return startClient(paths.install, log, BadArchive);
    }
    log.line("unpacked " + std::to_string(files.size()) + " files");
    const TestFault fault = TestFault::parse(std::getenv("TAVRI_UPDATER_TEST_FAULT"));
    if (!installStaged(paths, files, fault, log, error)) {
        log.line("update failed: " + error);
        return startClient(paths.install, log, SwapFailed);
    }
    log.line("installed");
    std::error_code ec;
    fs::remove(archive, ec);
    return startClient(paths.install, log, Installed);
}

} // namespace

int main(int argc, char **argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN); // standard error may be a pipe that closes early
#endif
    const fs::path ownFolder = platform::ownExecutable().parent_path();
    Log log(ownFolder / fs::path(kLogFile));
    const std::vector<fs::path> args = platform::arguments(argc, argv);
    const bool recoverOnly = args.size() == 2 && args[0] == "--recover";
    if (!recoverOnly && args.size() != 3) {
        log.line("usage: updater ARCHIVE CLIENT_EXECUTABLE INSTALLATION_FOLDER | updater "
                 "--recover INSTALLATION_FOLDER");
        return Usage;
    }
    if (!initCrypto()) {
        log.line("the cryptography library cannot start");
        return NotAuthentic;
    }
    const std::optional<fs::path> install = installationFolder(args.back(), log);
    if (!install)
        return NotAnInstallation;
    const WorkPaths paths(*install);
    // Held until the process ends.
    platform::FileLock lock;
    if (const int locked = lockInstallation(paths, recoverOnly, lock, log); locked != Installed) {
        // Another updater starts the client when it is done; without a lock at all, nothing
        // can be installed, but the client that handed over has ended and is started again.
        if (locked == SwapFailed)
            return startClient(paths.install, log, SwapFailed);
        return locked;
    }
    if (recoverOnly)
        return recover(paths, log);
    if (ownFolder.empty()) {
        log.line("refused: the updater cannot find its own folder, where its key is");
        return NotAuthentic;
    }
    return update(fs::absolute(args[0]), args[1], paths, ownFolder / fs::path(kPublicKeyFile), log);
}
