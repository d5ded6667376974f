/*
 * Swaps staged files into an installation in such a way that an interrupted run can later be
 * completed or undone. A plan goes to disk before the first file moves, old files are kept in
 * backup, and a commit marker is written when the steps are done. Recovery reads its course from
 * these files: a plan without a marker is rolled back, while a marker means only the tidying up
 * remains. recoverInterrupted therefore has to run before the next installStaged, which would
 * write over the earlier plan.
 */
#include "transaction.h"

#include "files.h"
#include "journal.h"
#include "layout.h"
#include "platform.h"

#include <charconv>
#include <optional>
#include <set>

namespace updater {

namespace fs = std::filesystem;

namespace {

// 16,777,216 bytes, the limit handed to readFile for the plan and the manifest.
constexpr std::uintmax_t kMaxListSize = 16 * 1024 * 1024;

// Looks at the path itself without following links, so a dangling link counts as present. A path
// that cannot be inspected has type none and counts as absent.
bool isPresent(const fs::path &path) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

std::optional<std::string> readText(const fs::path &file) {
    std::string ignored;
    std::optional<std::vector<unsigned char>> data = readFile(file, kMaxListSize, ignored);
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

// Why a file cannot be put at `relative` below the installation (empty when it can); sets `kind`
// to Replace when a file is there now, Add when nothing is.
std::string checkTarget(const fs::path &install, const fs::path &relative, Step::Kind &kind) {
    kind = Step::Add;
    fs::path at = install;
    // For bin/tool this looks at install/bin, then at install/bin/tool, because a parent can rule
    // the target out as well as the target itself.
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        const bool last = std::next(part) == relative.end();
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        // Nothing can lie below a missing part, so the file is an Add and apply creates the
        // folders. This comes before the test of ec, which a missing path may set too.
        if (status.type() == fs::file_type::not_found)
            return {};
        if (ec)
            return "cannot be inspected: " + ec.message();
        // A linked folder could lead the write out of the installation. A link as the last part is
        // accepted, because the swap moves the link itself and not what it points to.
        if (!last && fs::is_symlink(status))
            return "would go through a link in the installation";
        if (!last && !fs::is_directory(status))
            return "needs a folder where the installation has a file";
        if (last && fs::is_directory(status))
            return "would replace a folder";
        if (last && !fs::is_regular_file(status) && !fs::is_symlink(status))
            return "would replace a special file";
    }
    kind = Step::Replace;
    return {};
}

// Only inspects the disk. One refused file rejects the whole plan, so that is found out before any
// file has moved.
std::optional<std::vector<Step>> makePlan(const WorkPaths &paths,
                                          const std::vector<EntryName> &files, std::string &error) {
    std::vector<Step> steps;
    std::set<std::string> names;
    for (const EntryName &file : files) {
        Step step{Step::Add, file};
        if (std::string why = checkTarget(paths.install, file.relative, step.kind); !why.empty()) {
            error = "\"" + file.text + "\" " + why;
            return std::nullopt;
        }
        names.insert(sameFileKey(file.text));
        steps.push_back(std::move(step));
    }
    // Files that the last update installed and this one no longer has.
    if (std::optional<std::string> text = readText(paths.manifest)) {
        for (EntryName &old : parseManifest(*text)) {
            Step::Kind kind = Step::Add;
            // insert() reports false for a name that the new version has or that the manifest
            // already gave, so no file is both installed and removed. kind is read last because
            // checkTarget sets it: an old file that is already gone stays Add and needs no step.
            if (names.insert(sameFileKey(old.text)).second &&
                checkTarget(paths.install, old.relative, kind).empty() && kind == Step::Replace)
                steps.push_back(Step{Step::Remove, std::move(old)});
        }
    }
    return steps;
}

std::error_code apply(const WorkPaths &paths, const Step &step) {
    const fs::path installed = paths.install / step.name.relative;
    const fs::path staged = paths.staging / step.name.relative;
    const fs::path saved = paths.backup / step.name.relative;
    std::error_code ec;
    // Add saves nothing and needs its folder in the installation; the other two need one in backup
    // to receive the old file.
    fs::create_directories((step.kind == Step::Add ? installed : saved).parent_path(), ec);
    if (ec)
        return ec;
    switch (step.kind) {
    case Step::Replace:
        return platform::replaceKeepingOld(staged, installed, saved);
    case Step::Add:
        return platform::moveReplacing(staged, installed);
    case Step::Remove:
        return platform::moveReplacing(installed, saved);
    }
    return {};
}

// Undoes every step, last first; safe to repeat. False when a file could not be restored.
bool rollBack(const WorkPaths &paths, const std::vector<Step> &steps, Log &log) {
    bool whole = true;
    // Goes by what is on disk and not by how many steps ran: a step not reached has no added or
    // saved file and is passed over. One failure does not stop the loop, so the other files are
    // still restored.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        const fs::path installed = paths.install / step->name.relative;
        const fs::path saved = paths.backup / step->name.relative;
        std::error_code ec;
        // Nothing was at this path when the plan was made, so whatever is there now came from the
        // update. Folders created for it stay.
        if (step->kind == Step::Add) {
            if (isPresent(installed))
                fs::remove(installed, ec);
        } else if (isPresent(saved)) {
            fs::create_directories(installed.parent_path(), ec);
            // Replaces the new file with the old one. The result overwrites the folder error on
            // purpose: a folder that is really missing makes this move fail too.
            ec = platform::moveReplacing(saved, installed);
        }
        if (ec) {
            whole = false;
            log.line("could not restore " + step->name.text + ": " + ec.message());
        }
    }
    return whole;
}

void finish(const WorkPaths &paths, const std::optional<std::vector<Step>> &steps, Log &log) {
    // There are no steps when the plan of a committed update could not be read, for example
    // because a run stopped between the two removals below. The manifest is then left as it is.
    if (steps) {
        std::vector<EntryName> installed;
        for (const Step &step : *steps)
            if (step.kind != Step::Remove)
                installed.push_back(step.name);
        if (std::error_code ec = writeFileAtomically(paths.manifest, formatManifest(installed)))
            log.line("could not write the list of installed files: " + ec.message());
    }
    // On Windows the old updater, still running, stays in backup until the next run.
    if (std::string why; !clearWorkArea(paths, why))
        log.line("left for the next run: " + why);
    std::error_code ec;
    // The plan must go before the marker. If a run stopped with the plan left but no marker, the
    // next one would roll back a finished update: added files would be deleted, while the emptied
    // backup could restore nothing.
    fs::remove(paths.plan, ec);
    fs::remove(paths.committed, ec);
}

} // namespace

// Members are initialized in the order the class declares them, so work has to be declared before
// the paths built from it.
WorkPaths::WorkPaths(const fs::path &installFolder)
    : install(installFolder), work(installFolder / kWorkFolder), staging(work / kStagingFolder),
      backup(work / kBackupFolder), plan(work / kPlanFile), committed(work / kCommittedFile),
      manifest(work / kManifestFile), lock(work / kLockFile) {
}

TestFault TestFault::parse(const char *text) {
    TestFault fault;
    const std::string_view value = text ? text : "";
    // Returns true when the prefix matches, even if the number is bad, which ends the search.
    // "fail-after-swaps:2" sets the kind and swaps = 2; "fail-after-swaps:0" and
    // "fail-after-swaps:2x" leave the default fault.
    const auto count = [&](std::string_view prefix, Kind kind) {
        if (!value.starts_with(prefix))
            return false;
        const std::string_view digits = value.substr(prefix.size());
        int n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc() && end == digits.data() + digits.size() && n > 0) {
            fault.kind = kind;
            fault.swaps = n;
        }
        return true;
    };
    if (value == "kill-after-commit")
        fault.kind = KillAfterCommit;
    else if (!count("fail-after-swaps:", FailAfterSwaps) &&
             !count("kill-after-swaps:", KillAfterSwaps))
        count("pause-after-swaps:", PauseAfterSwaps);
    return fault;
}

Recovery recoverInterrupted(const WorkPaths &paths, Log &log) {
    // After the commit both files exist for a while, so the marker is looked at first and
    // outweighs the plan.
    const bool committed = isPresent(paths.committed);
    if (!committed && !isPresent(paths.plan))
        return Recovery::NothingToDo;
    std::optional<std::vector<Step>> steps;
    if (std::optional<std::string> text = readText(paths.plan))
        steps = parsePlan(*text);
    if (committed) {
        log.line("finishing an update that was interrupted after its files were in place");
        finish(paths, steps, log);
        return Recovery::Completed;
    }
    // Without the steps, added files cannot be told from replaced ones, so the plan and the backup
    // stay untouched.
    if (!steps) {
        log.line("an interrupted update left a plan that cannot be read; nothing is changed");
        return Recovery::Failed;
    }
    log.line("undoing an update that was interrupted while swapping files");
    // On failure the plan and the remaining backup are kept, and the next run can repeat the
    // rollback.
    if (!rollBack(paths, *steps, log))
        return Recovery::Failed;
    std::error_code ec;
    // remove() also returns false for a file that is already gone, but then without an error,
    // which is fine here.
    if (!fs::remove(paths.plan, ec) && ec)
        return Recovery::Failed;
    std::string ignored;
    clearWorkArea(paths, ignored);
    return Recovery::RolledBack;
}

bool clearWorkArea(const WorkPaths &paths, std::string &error) {
    for (const fs::path &folder : {paths.staging, paths.backup}) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        // Success is judged by whether the folder is gone. The first one that remains ends the
        // call, before the other leftovers are handled.
        if (isPresent(folder)) {
            error = displayPath(folder) + " could not be removed" +
                    (ec ? ": " + ec.message() : std::string());
            return false;
        }
    }
    for (const fs::path &file : {paths.plan, paths.committed, paths.manifest}) {
        // Removes only the names with .new added, such as a half-written plan; the plan, marker
        // and manifest themselves are kept.
        fs::path temporary = file;
        temporary += ".new";
        std::error_code ec;
        fs::remove(temporary, ec);
    }
    return true;
}

bool installStaged(const WorkPaths &paths, const std::vector<EntryName> &files,
                   const TestFault &fault, Log &log, std::string &error) {
    // Below, an empty error means success so far, so old text from the caller would set off a
    // rollback.
    error.clear();
    std::optional<std::vector<Step>> steps = makePlan(paths, files, error);
    if (!steps) {
        std::string ignored;
        clearWorkArea(paths, ignored);
        return false;
    }
    // Must be on disk before the first swap, or an interrupted run would leave moved files with no
    // record of how to undo them.
    if (std::error_code ec = writeFileAtomically(paths.plan, formatPlan(*steps))) {
        error = "cannot write the plan: " + ec.message();
        return false;
    }
    log.line("swapping " + std::to_string(steps->size()) + " files");
    int swapped = 0;
    for (const Step &step : *steps) {
        // The failed step may be half done, with the old file in backup and no new one in place.
        // rollBack gets the whole plan, so it covers this step too.
        if (std::error_code ec = apply(paths, step)) {
            error = "cannot put " + step.name.text + " in place: " + ec.message();
            break;
        }
        ++swapped;
        if (fault.kind == TestFault::KillAfterSwaps && swapped == fault.swaps)
            platform::killSelf();
        if (fault.kind == TestFault::PauseAfterSwaps && swapped == fault.swaps) {
            log.line("paused after " + std::to_string(swapped) + " swapped files");
            platform::waitForInputToEnd();
        }
        if (fault.kind == TestFault::FailAfterSwaps && swapped == fault.swaps) {
            error = "test fault after " + std::to_string(swapped) + " swapped files";
            break;
        }
    }
    if (error.empty()) {
        // The turning point: an interruption before this marker exists is undone, one after it is
        // completed. If it cannot be written, the swaps are rolled back like any failed step.
        if (std::error_code ec = writeFileAtomically(paths.committed, "committed\n"))
            error = "cannot write the commit marker: " + ec.message();
    }
    if (!error.empty()) {
        log.line(error + "; restoring the installed version");
        // Returns with the plan and backup still there, because the retry in recoverInterrupted
        // needs both.
        if (!rollBack(paths, *steps, log)) {
            error += "; some files are not restored yet (the next run retries)";
            return false;
        }
        std::error_code ec;
        fs::remove(paths.plan, ec);
        std::string ignored;
        clearWorkArea(paths, ignored);
        return false;
    }
    if (fault.kind == TestFault::KillAfterCommit)
        platform::killSelf();
    // Problems while tidying up are only logged; the new files are in place, so the update still
    // counts as installed.
    finish(paths, steps, log);
    return true;
}

} // namespace updater
