#include "client_start.h"

#include "layout.h"
#include "platform.h"

#include <cstdio>
#include <string>

namespace updater {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char *kUpdaterExecutable = "updater.exe";
#else
constexpr const char *kUpdaterExecutable = "updater";
#endif

// The updater waits up to 90 s for another updater's lock, then recovers in moments.
constexpr std::chrono::seconds kRecoveryLimit{120};

bool isPresent(const fs::path &path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

StartRecovery recoverBeforeStart(const fs::path &installFolder) {
    const fs::path work = installFolder / kWorkFolder;
    if (!isPresent(work / kPlanFile) && !isPresent(work / kCommittedFile))
        return StartRecovery::NothingToDo;
    // On Windows the updater's own file is renamed away before the new one comes in; killed
    // in between, the old one waits in the backup, and knows the plan as well.
    fs::path updater = installFolder / kUpdaterFolder / kUpdaterExecutable;
    if (const fs::path saved = work / kBackupFolder / kUpdaterFolder / kUpdaterExecutable;
        !isPresent(updater) && isPresent(saved))
        updater = saved;
    const std::optional<int> code =
        platform::runAndWait(updater, {"--recover", installFolder}, kRecoveryLimit);
    return code == 0 ? StartRecovery::Recovered : StartRecovery::Failed;
}

int startClient(int argc, char **argv, const char *library, const char *entry) {
    const fs::path folder = platform::ownExecutable().parent_path();
    if (folder.empty()) {
        std::fputs("tavri-chat: cannot find the folder of its own executable\n", stderr);
        return 1;
    }
    // When recovery fails the updater has logged why and retries on its next run; the client
    // starts all the same if it can.
    recoverBeforeStart(folder);
    std::string error;
    if (const std::optional<int> code =
            platform::callLibraryMain(folder / library, entry, argc, argv, error))
        return *code;
    std::fprintf(stderr, "tavri-chat: %s\n", error.c_str());
    return 1;
}

} // namespace updater
