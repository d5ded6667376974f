#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// What the updater needs from the operating system, one file per platform
// (platform_posix.cpp, platform_win.cpp).
namespace updater::platform {

namespace fs = std::filesystem;

// The program's arguments after its own name, as the system passed them (wide on Windows).
std::vector<fs::path> arguments(int argc, char **argv);

// The running updater's own executable file.
fs::path ownExecutable();

struct WaitResult {
    enum Outcome { Ended, TimedOut } outcome = Ended;
    int processes = 0; // how many processes were running the executable when the wait began
};

// Waits until no process runs the executable file `exe` (compared by file identity), at most
// `limit`. `onWaiting` is called once, before blocking, when at least one such process runs.
WaitResult waitForExecutableToEnd(const fs::path &exe, std::chrono::milliseconds limit,
                                  const std::function<void(int processes)> &onWaiting);

// Starts `exe` with no arguments, detached: no standard streams, not waited for, outliving us.
std::error_code startDetached(const fs::path &exe);

// Renames `from` to `to` on the same volume, replacing a file at `to`. A running executable may be
// the source (Windows allows renaming it) but not a replaced target.
std::error_code moveReplacing(const fs::path &from, const fs::path &to);

// Puts `staged` at `installed` and keeps the file that was there at `backup`. On POSIX the
// installed name never goes missing (a hard link for the backup, then one atomic rename); on
// Windows the old file is renamed away first, as a running executable requires.
std::error_code replaceKeepingOld(const fs::path &staged, const fs::path &installed,
                                  const fs::path &backup);

// Pushes a file's data, or a folder's entries, to the disk.
std::error_code flushFile(const fs::path &file);
void flushFolder(const fs::path &folder);

// Gives an unpacked file the permissions its archive entry asked for (no-op on Windows).
void setExecutable(const fs::path &file, bool executable);

// Ends the process at once, as an outside kill would (test faults only).
[[noreturn]] void killSelf();

// Blocks until the standard input ends (test faults only).
void waitForInputToEnd();

// An exclusive lock on a file (flock on POSIX, LockFileEx on Windows), held while the object
// lives. The system drops it when the process ends however it ends, so a killed holder never
// leaves it taken; child processes do not inherit it.
class FileLock {
public:
    enum Outcome { Locked, Busy, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Opens `file`, creating it, and locks it. While another process holds it, tries again until
    // `limit` has passed; `onWaiting` is called once, before the first wait. Failed sets `ec`.
    Outcome acquire(const fs::path &file, std::chrono::milliseconds limit,
                    const std::function<void()> &onWaiting, std::error_code &ec);

private:
    std::intptr_t m_handle = -1; // a file descriptor, or a HANDLE on Windows
};

// Runs `exe` with `args`, its standard input from nothing and its output and error where ours
// go, and waits at most `limit` for it to end. Its exit code; nothing when it could not start, or
// did not end in time (it is left running then).
std::optional<int> runAndWait(const fs::path &exe, const std::vector<fs::path> &args,
                              std::chrono::milliseconds limit);

// Loads the shared library `library` and calls its `extern "C" int function(int, char **)` with
// `argc` and `argv`. Nothing, with `error` set, when the library or the function cannot be loaded.
std::optional<int> callLibraryMain(const fs::path &library, const char *function, int argc,
                                   char **argv, std::string &error);

} // namespace updater::platform
