// Stand-in for the client in the updater's Windows tests, installed as "tavri-chat.exe". It adds
// the version its installation holds ("<version.txt> <lib\core.txt>", so a half-swapped
// installation shows) as one line to the report file named by TAVRI_FAKE_CLIENT_REPORT, then
// runs until its standard input ends: at once when the updater starts it detached.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

fs::path ownFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    return fs::path(path).parent_path();
}

} // namespace

int main() {
    const fs::path folder = ownFolder();
    const std::string report =
        contentOf(folder / "version.txt") + " " + contentOf(folder / "lib" / "core.txt") + "\n";
    if (const char *file = std::getenv("TAVRI_FAKE_CLIENT_REPORT")) {
        // Whole lines only: the reader takes a line once it ends.
        const HANDLE out = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool ok = out != INVALID_HANDLE_VALUE &&
                        WriteFile(out, report.data(), DWORD(report.size()), &written, nullptr) &&
                        written == report.size();
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        if (!ok)
            return 1;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    DWORD read = 0;
    while (input && input != INVALID_HANDLE_VALUE &&
           ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}
