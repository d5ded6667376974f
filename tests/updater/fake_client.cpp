// Stand-in for the client in the updater's tests, installed as "tavri-chat". It starts as the
// client does (an interrupted update is finished or undone first, client_start.h), reports the
// version its installation holds ("<version.txt> <lib/core.txt>", so a half-swapped installation
// shows) on the FIFO named by TAVRI_FAKE_CLIENT_REPORT, then runs until its standard input ends.
#include "client_start.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "missing";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main() {
    std::error_code ec;
    const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    updater::recoverBeforeStart(folder);
    const std::string report =
        contentOf(folder / "version.txt") + " " + contentOf(folder / "lib" / "core.txt") + "\n";
    if (const char *fifo = std::getenv("TAVRI_FAKE_CLIENT_REPORT")) {
        const int fd = open(fifo, O_WRONLY | O_CLOEXEC);
        if (fd < 0 || write(fd, report.data(), report.size()) != ssize_t(report.size()))
            return 1;
        close(fd);
    }
    char buffer[256];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
