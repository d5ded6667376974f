/*
 * Opens the log once, deciding then whether to keep the old text, and sends each line to both the
 * file and standard error.
 */
#include "update_log.h"

#include <cstdio>
#include <ctime>

namespace updater {

namespace {
constexpr std::uintmax_t kMaxLogSize = 64 * 1024;
}

Log::Log(const std::filesystem::path &file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // A file of exactly 65536 bytes is still appended to; a missing or unreadable size starts
    // afresh.
    const bool fresh = ec || size > kMaxLogSize;
    m_out.open(file, fresh ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
}

void Log::line(const std::string &text) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm *utc = std::gmtime(&now))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%SZ", utc);
    const std::string line = std::string(stamp) + " " + text + "\n";
    if (m_out.is_open()) {
        m_out << line;
        // Flushed per line, so earlier lines survive if the updater is killed.
        m_out.flush();
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace updater
