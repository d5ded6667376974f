// The updater's platform face on Linux: /proc, pidfd, posix_spawn, rename(2), fsync(2),
// flock(2), dlopen(3).
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to both posix_spawn calls below, so started programs inherit this process's environment
// unchanged.
extern char **environ;

namespace updater::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Read errno before any other call can change it, such as the close() that often follows a failure
// below.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Compares the file behind /proc/PID/exe with exe by identity, not by spelling, so another path to
// the same file matches too. A process that has gone, or whose link may not be read, sets ec and
// counts as not running exe.
bool runs(pid_t pid, const fs::path &exe) {
    std::error_code ec;
    const bool same = fs::equivalent(fs::path("/proc") / std::to_string(pid) / "exe", exe, ec);
    return same && !ec;
}

std::vector<pid_t> processesRunning(const fs::path &exe) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Process folders have all-digit names. At most nine digits means at most 999,999,999,
        // which fits a 32-bit pid_t and keeps std::stol from throwing.
        if (name.empty() || name.size() > 9 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // The updater may itself run from exe, and waiting for its own end would last until the
        // deadline.
        if (pid != getpid() && runs(pid, exe))
            found.push_back(pid);
    }
    return found;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll() takes an int and reads a negative one as no limit. The clamp gives 0 once the
    // deadline has passed and at most 86,400,000 ms (24 hours), which fits.
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

// Kernels without pidfd: look again every 50 ms until the process is gone or time is up.
bool waitByLooking(pid_t pid, const fs::path &exe, Clock::time_point deadline) {
    const timespec step{0, 50'000'000};
    while (runs(pid, exe)) {
        if (Clock::now() >= deadline)
            return false;
        nanosleep(&step, nullptr);
    }
    return true;
}

// True when the process ended before the deadline.
bool waitFor(pid_t pid, const fs::path &exe, Clock::time_point deadline) {
    // Opened before runs() is asked again: from here the descriptor stands for one process, even
    // if its number is reused. With the check first, the process could end and its number pass to
    // another program in between.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means that the process has already ended, which is the result wanted.
    if (fd < 0)
        return errno == ESRCH || waitByLooking(pid, exe, deadline);
    bool ended = true;
    if (runs(pid, exe)) { // still the same program, not a reused number
        pollfd entry{fd, POLLIN, 0};
        int ready = 0;
        do {
            // A pidfd becomes readable when its process ends, so a positive result means ended and
            // 0 means out of time. After EINTR the time left is worked out again, so signals do
            // not lengthen the wait.
            ready = poll(&entry, 1, millisecondsUntil(deadline));
        } while (ready < 0 && errno == EINTR);
        ended = ready > 0;
    }
    close(fd);
    return ended;
}

} // namespace

std::vector<fs::path> arguments(int argc, char **argv) {
    std::vector<fs::path> result;
    for (int i = 1; i < argc; ++i)
        result.emplace_back(argv[i]);
    return result;
}

fs::path ownExecutable() {
    std::error_code ec;
    // The kernel's link names the running file whatever argv[0] or the current folder says. An
    // empty path reports failure.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

WaitResult waitForExecutableToEnd(const fs::path &exe, std::chrono::milliseconds limit,
                                  const std::function<void(int processes)> &onWaiting) {
    // One deadline is shared by all the processes: with a limit of 10 s, if the first takes 7 s to
    // end, the rest have 3 s between them.
    const auto deadline = Clock::now() + limit;
    // A snapshot: a process started from exe after this is neither counted nor waited for.
    const std::vector<pid_t> pids = processesRunning(exe);
    WaitResult result;
    result.processes = static_cast<int>(pids.size());
    if (pids.empty())
        return result;
    onWaiting(result.processes);
    for (pid_t pid : pids) {
        if (!waitFor(pid, exe, deadline)) {
            result.outcome = WaitResult::TimedOut;
            break;
        }
    }
    return result;
}

std::error_code startDetached(const fs::path &exe) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The new program gets /dev/null for its three standard streams. If it kept ours, whoever
    // reads the updater's output through a pipe would see no end of file until that program closed
    // it too.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // These flags make the two signal sets below take effect. Blocked and ignored signals
    // otherwise survive the exec: a SIGPIPE ignored here would stay ignored in the new program.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID; // its own session: no signal of ours reaches it
#endif
    posix_spawnattr_setflags(&attributes, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::string program = exe.string();
    char *argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so rc is wrapped here and not errno.
    return rc == 0 ? std::error_code() : std::error_code(rc, std::generic_category());
}

// rename(2) changes the name in one step, so an existing target is at no moment missing. If both
// names are already hard links to one file, it reports success and leaves both in place.
std::error_code moveReplacing(const fs::path &from, const fs::path &to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code replaceKeepingOld(const fs::path &staged, const fs::path &installed,
                                  const fs::path &backup) {
    // The hard link gives the old file a second name while the first stays, so the final rename
    // leaves no gap at the installed path. A backup that already exists fails with EEXIST, which
    // is returned, so this route does not overwrite it.
    if (::link(installed.c_str(), backup.c_str()) != 0) {
        if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK)
            return lastError();
        // A file system without hard links: rename it away instead.
        if (std::error_code ec = moveReplacing(installed, backup))
            return ec;
    }
    // After the fallback above, nothing is at the installed path until this succeeds. If it fails,
    // the caller has to bring the old file back from backup.
    return moveReplacing(staged, installed);
}

std::error_code flushFile(const fs::path &file) {
    // fsync works on a read-only descriptor on Linux, so the file need not be writable.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const std::error_code result = ::fsync(fd) == 0 ? std::error_code() : lastError();
    ::close(fd);
    return result;
}

// A new name in a folder is sure to survive a power cut only when the folder itself has been
// flushed. This is best effort: failures are not reported.
void flushFolder(const fs::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void setExecutable(const fs::path &file, bool executable) {
    using P = fs::perms;
    // With the replace option the whole mode is set: 0755 when executable, 0644 when not. A
    // failure is dropped.
    const P mode = P::owner_read | P::owner_write | P::group_read | P::others_read |
                   (executable ? P::owner_exec | P::group_exec | P::others_exec : P::none);
    std::error_code ec;
    fs::permissions(file, mode, fs::perm_options::replace, ec);
}

// SIGKILL runs no handlers or destructors and flushes no stream buffers, so this acts like a
// sudden crash. 137 is 128 + 9, the status a shell shows for it.
void killSelf() {
    ::raise(SIGKILL);
    ::_exit(137);
}

void waitForInputToEnd() {
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        // End of input and read errors both end the wait; a signal only repeats the read.
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

FileLock::~FileLock() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle)); // drops the lock
}

FileLock::Outcome FileLock::acquire(const fs::path &file, std::chrono::milliseconds limit,
                                    const std::function<void()> &onWaiting, std::error_code &ec) {
    // The lock belongs to the open file, which a child would share by inheriting the descriptor.
    // O_CLOEXEC keeps a started program from holding the lock after this process has gone.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        ec = lastError();
        return Failed;
    }
    const auto deadline = Clock::now() + limit;
    const timespec step{0, 50'000'000};
    for (bool waited = false;; waited = true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The object now owns the descriptor. The other ways out close it here or never had
            // one.
            m_handle = fd;
            return Locked;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            ec = lastError();
            ::close(fd);
            return Failed;
        }
        // Tested after the attempt, so a limit of 0 still tries once before it gives Busy.
        if (Clock::now() >= deadline) {
            ::close(fd);
            return Busy;
        }
        if (!waited)
            onWaiting();
        nanosleep(&step, nullptr);
    }
}

// Gives the exit code, -1 when the program was ended by a signal or its status could not be
// collected, and nullopt when it could not start or was still running at the deadline. An
// overrunning program is not killed.
std::optional<int> runAndWait(const fs::path &exe, const std::vector<fs::path> &args,
                              std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> texts{exe.string()};
    for (const fs::path &arg : args)
        texts.push_back(arg.string());
    // The pointers are taken only when texts is complete, since a later push_back could move the
    // strings and leave them dangling.
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, texts[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        // WNOHANG keeps waitpid from blocking past the deadline. The pidfd only wakes the loop
        // early; fetching the status and clearing the zombie is waitpid's work.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            if (fd >= 0)
                close(fd);
            return std::nullopt;
        }
        if (fd >= 0) {
            pollfd entry{fd, POLLIN, 0};
            poll(&entry, 1, millisecondsUntil(deadline));
        } else {
            const timespec step{0, 20'000'000};
            nanosleep(&step, nullptr);
        }
    }
    if (fd >= 0)
        close(fd);
    if (status < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<int> callLibraryMain(const fs::path &library, const char *function, int argc,
                                   char **argv, std::string &error) {
    // Global, as if the program had been linked with it: the libraries it loads later resolve
    // against it, and its types are one across them.
    void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char *why = ::dlerror();
        error = why ? why : "cannot load " + library.string();
        return std::nullopt;
    }
    void *symbol = ::dlsym(handle, function);
    if (!symbol) {
        error = library.string() + " has no " + function;
        return std::nullopt;
    }
    using Main = int (*)(int, char **);
    // The library stays loaded after the call, so exit handlers or threads that still use its code
    // do not lose it.
    return reinterpret_cast<Main>(symbol)(argc, argv);
}

} // namespace updater::platform
