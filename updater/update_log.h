#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace updater {

// The updater's short log: time-stamped lines appended to a file beside the updater (started
// afresh once it passes 64 KiB) and echoed to standard error when that leads anywhere. It holds
// paths and outcomes only.
class Log {
public:
    explicit Log(const std::filesystem::path &file);

    void line(const std::string &text);

private:
    std::ofstream m_out;
};

} // namespace updater
