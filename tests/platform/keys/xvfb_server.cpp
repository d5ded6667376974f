/*
 * Runs a private Xvfb for the length of a test and passes its display on through DISPLAY. start()
 * spawns the server with a pipe and a log file, then blocks until the server writes its display
 * number to the pipe, so a successful return means that clients can connect. stop() ends and reaps
 * the process and closes the log. runWithXvfb() ties these together and turns a missing or failing
 * server into an exit code.
 */
#include "xvfb_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Xvfb writes its display number to this descriptor once it is ready.
constexpr int displayFd = 100;
constexpr auto startLimit = std::chrono::seconds(30);

// An empty CI variable and the value false count as unset; other values, even 0, count as a CI
// run.
bool ciRun() {
    const char *ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "false") != 0;
}

std::string readLog(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    // The server writes through a duplicate of this descriptor and so shares its file offset.
    // pread takes its own offset and starts at the beginning, wherever the server stopped writing.
    // Without a log file the text is empty.
    while (fd >= 0 && text.size() < 8192 &&
           (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

bool XvfbServer::installed() {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        const size_t end = dirs.find(':', begin);
        // With "/usr/bin:/bin" the first pass finds the colon at 8 and takes "/usr/bin", and the
        // second starts at 9 and takes "/bin" up to the end. Empty entries are skipped.
        const std::string dir = dirs.substr(begin, end == std::string::npos ? end : end - begin);
        if (!dir.empty() && access(dir.c_str(), X_OK) == 0 &&
            access(std::string(dir).append("/Xvfb").c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return false;
}

bool XvfbServer::start(std::string &error) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the server; the duplicate made at displayFd below
    // does not carry the flag and is the one it inherits.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    // The server's output goes to a file without a name, read only when it fails to start.
    char logTemplate[] = "/tmp/tavri-xvfb-XXXXXX";
    // A log that cannot be created is no failure: the server then keeps this process's output
    // streams.
    m_logFd = mkostemp(logTemplate, O_CLOEXEC);
    if (m_logFd >= 0)
        unlink(logTemplate);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], displayFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (m_logFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, m_logFd, 1);
        posix_spawn_file_actions_adddup2(&actions, m_logFd, 2);
    }
    std::string fdText = std::to_string(displayFd);
    // The server ends with its last client, so it does not outlive a test that crashes.
    std::vector<const char *> argv{"Xvfb",       "-displayfd", fdText.c_str(), "-nolisten",
                                   "tcp",        "-terminate", "-screen",      "0",
                                   "640x480x24", nullptr};
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr,
                                     const_cast<char *const *>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write end, or a server that dies would never show as end of
    // file on the read end.
    close(pipeFds[1]);
    // posix_spawnp returns the error number itself, so that value, not errno, is turned into text.
    if (spawned != 0) {
        m_pid = -1;
        close(pipeFds[0]);
        error = "cannot run Xvfb: ";
        error.append(std::strerror(spawned));
        return false;
    }

    // The number arrives with a newline when the server is ready; end of file means it died.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    // The number may arrive in pieces, so reading goes on until the newline. Without it a partial
    // number could be taken for the whole.
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[32];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb did not report a display; its log:\n";
        // The log has to be read before stop(), which closes it.
        error.append(readLog(m_logFd));
        stop();
        return false;
    }
    char name[32];
    // atoi stops at the newline, so "99\n" becomes ":99".
    std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
    m_display = name;
    return true;
}

void XvfbServer::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waits until the server has really exited, so callers may count on its connections being
        // closed. The cleared fields make a second call do nothing.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_logFd >= 0) {
        close(m_logFd);
        m_logFd = -1;
    }
    m_display.clear();
}

int runWithXvfb(const std::function<int()> &body) {
    if (!XvfbServer::installed()) {
        if (ciRun()) {
            std::fprintf(stderr, "FAIL: Xvfb is not installed (required when CI is set)\n");
            return 1;
        }
        std::printf("SKIP: Xvfb is not installed\n");
        // Exit code 77 is the usual sign for a skipped test; in a CI run a missing Xvfb is a
        // failure instead.
        return 77;
    }
    XvfbServer server;
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "FAIL: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    // The server is started with -terminate, so the body must keep a client connected for as long
    // as it needs the display.
    const int result = body();
    unsetenv("DISPLAY");
    return result;
}
