// The updater's platform face on Windows: Toolhelp and process handles, CreateProcessW,
// MoveFileExW, FlushFileBuffers.
#include "platform.h"

#include <memory>
#include <string>

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

namespace updater::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Some Windows calls report failure with null and others with INVALID_HANDLE_VALUE. unique_ptr
// only skips null by itself, so the closer checks for both.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Must run straight after the failed call, because another Windows call on this thread can
// overwrite the code.
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

fs::path imageOf(HANDLE process) {
    std::wstring buffer(32768, L'\0');
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return {};
    buffer.resize(size);
    return fs::path(buffer);
}

// Returns open handles rather than process ids: an id can be reused once its process ends, while a
// handle keeps meaning the same process.
std::vector<Handle> processesRunning(const fs::path &exe) {
    std::vector<Handle> found;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // Id 0 is the idle process. The updater skips itself too, or it would wait for its own end
        // until the time limit.
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == GetCurrentProcessId())
            continue;
        // SYNCHRONIZE is needed for the later wait, the query right for imageOf.
        Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   entry.th32ProcessID));
        if (!process)
            continue;
        const fs::path image = imageOf(process.get());
        std::error_code ec;
        // Compares the files themselves rather than their spelling, so a short name or different
        // letter case still matches.
        if (!image.empty() && fs::equivalent(image, exe, ec) && !ec)
            found.push_back(std::move(process));
    }
    return found;
}

} // namespace

// The narrow argv can lose characters outside the active code page, so the wide command line is
// split again; argv serves only when that fails. Both loops start at 1 to leave out the program
// name.
std::vector<fs::path> arguments(int argc, char **argv) {
    std::vector<fs::path> result;
    int count = 0;
    LPWSTR *list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) {
        for (int i = 1; i < argc; ++i)
            result.emplace_back(argv[i]);
        return result;
    }
    for (int i = 1; i < count; ++i)
        result.emplace_back(list[i]);
    LocalFree(list);
    return result;
}

fs::path ownExecutable() {
    std::wstring buffer(MAX_PATH, L'\0');
    // A path that does not fit is cut and the returned size equals the buffer's, so the buffer
    // doubles and the call repeats. Eight attempts go from 260 up to 33280 characters, beyond the
    // longest Windows path.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD size =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0)
            return {};
        if (size < buffer.size()) {
            buffer.resize(size);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

WaitResult waitForExecutableToEnd(const fs::path &exe, std::chrono::milliseconds limit,
                                  const std::function<void(int processes)> &onWaiting) {
    // One deadline covers the whole list: with a limit of 10000 ms, a first process that takes
    // 7000 ms leaves 3000 ms for the rest.
    const auto deadline = Clock::now() + limit;
    const std::vector<Handle> processes = processesRunning(exe);
    WaitResult result;
    result.processes = static_cast<int>(processes.size());
    if (processes.empty())
        return result;
    onWaiting(result.processes);
    for (const Handle &process : processes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A negative count would turn into a huge unsigned wait. Zero still notices a process that
        // has already ended.
        const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        if (WaitForSingleObject(process.get(), wait) != WAIT_OBJECT_0) {
            result.outcome = WaitResult::TimedOut;
            break;
        }
    }
    return result;
}

std::error_code startDetached(const fs::path &exe) {
    // A Windows path cannot contain a double quote, so quoting it whole is enough.
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it gets a mutable buffer.
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &info))
        return lastError();
    // Closing these handles does not end the new process; it only gives up this one's hold on it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
}

std::error_code moveReplacing(const fs::path &from, const fs::path &to) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy
    // that could stop halfway.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return {};
}

std::error_code replaceKeepingOld(const fs::path &staged, const fs::path &installed,
                                  const fs::path &backup) {
    // No replace flag here: a file already at `backup` makes the move fail rather than be lost. If
    // the second move fails, `installed` is absent and its old content is in `backup`, for the
    // caller to restore.
    if (!MoveFileExW(installed.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH))
        return lastError();
    return moveReplacing(staged, installed);
}

std::error_code flushFile(const fs::path &file) {
    // FlushFileBuffers needs write access, and OPEN_EXISTING makes a missing file an error instead
    // of creating it.
    Handle handle(CreateFileW(file.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        return lastError();
    if (!FlushFileBuffers(handle.get()))
        return lastError();
    return {};
}

// NTFS journals its folder entries, and every move above is written through.
void flushFolder(const fs::path &) {
}

// Windows has no executable bit.
void setExecutable(const fs::path &, bool) {
}

void killSelf() {
    // Ends the process without running destructors or exit handlers, as a crash would.
    TerminateProcess(GetCurrentProcess(), 137);
    ExitProcess(137);
}

} // namespace updater::platform
