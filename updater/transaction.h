#pragma once

#include "entry_name.h"
#include "update_log.h"

#include <filesystem>
#include <string>
#include <vector>

// Replacing an installation's files so that it stays runnable whatever stops the updater.
//
// 1. The new files are unpacked into <install>/.tavri-update/staging (see unpack.h).
// 2. The plan (journal.h) is written and pushed to the disk before the first file moves.
// 3. Each step keeps the installed file, if any, in .tavri-update/backup and moves the staged one
//    into its place (platform::replaceKeepingOld): links and renames on one volume, no copying.
//    A running program's file (the updater's own executable on Windows) may be renamed away but
//    not overwritten, so the updater's own folder is swapped like any other.
// 4. After the last step the marker .tavri-update/committed is written and pushed to the disk;
//    then the manifest is written, backup and staging are removed, the plan and the marker last.
// Any error in 3 or 4 before the marker moves every backed-up file back and removes the added
// ones. A run that starts and finds a plan without the marker does the same; with the marker, it
// finishes step 4. Both are safe to repeat, so a run killed while recovering recovers next time.
namespace updater {

struct WorkPaths {
    explicit WorkPaths(const std::filesystem::path &installFolder);

    std::filesystem::path install;
    std::filesystem::path work;
    std::filesystem::path staging;
    std::filesystem::path backup;
    std::filesystem::path plan;
    std::filesystem::path committed;
    std::filesystem::path manifest;
    std::filesystem::path lock;
};

// Where a test makes the swap fail, the updater die, or the updater stop until its standard
// input ends (TAVRI_UPDATER_TEST_FAULT): "fail-after-swaps:N", "kill-after-swaps:N",
// "kill-after-commit" or "pause-after-swaps:N".
struct TestFault {
    enum Kind {
        None,
        FailAfterSwaps,
        KillAfterSwaps,
        KillAfterCommit,
        PauseAfterSwaps
    } kind = None;
    int swaps = 0;

    static TestFault parse(const char *text);
};

enum class Recovery { NothingToDo, RolledBack, Completed, Failed };

// Finishes or undoes an update that an earlier run left half-way.
Recovery recoverInterrupted(const WorkPaths &paths, Log &log);

// Removes staging and backup left by an earlier run; false when something could not be removed.
bool clearWorkArea(const WorkPaths &paths, std::string &error);

// Puts the files unpacked in staging in place of the installed ones. On failure the installation
// is as it was before and `error` says why.
bool installStaged(const WorkPaths &paths, const std::vector<EntryName> &files,
                   const TestFault &fault, Log &log, std::string &error);

} // namespace updater
