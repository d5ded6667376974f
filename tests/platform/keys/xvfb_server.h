#pragma once

// A private X server (Xvfb) for one test or benchmark process, on a display number of its own.

#include <functional>
#include <string>
#include <sys/types.h>

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;
    ~XvfbServer() { stop(); }

    static bool installed();

    // Starts Xvfb and returns once it accepts connections (it reports its display number then).
    // On failure returns false with the reason in error.
    bool start(std::string &error);
    void stop();

    // ":N", empty until started.
    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    int m_logFd = -1;
};

// Runs body with DISPLAY set to a private Xvfb. When Xvfb is not installed, says so and returns
// 77 (a skip for CTest), or 1 when the environment variable CI is set; returns 1 when it does
// not start.
int runWithXvfb(const std::function<int()> &body);
