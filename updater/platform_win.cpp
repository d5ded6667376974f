// The updater's platform face on Windows: Toolhelp and process handles, CreateProcessW,
// MoveFileExW, FlushFileBuffers, LockFileEx, LoadLibraryW.
#include "platform.h"

#include <memory>
#include <string>

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

namespace updater::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Both failure values must be skipped: OpenProcess returns null, while CreateFileW and the
// snapshot call return INVALID_HANDLE_VALUE. unique_ptr filters out only null by itself.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Use it directly after the failed call, because a later API call may overwrite the thread's error
// value.
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

fs::path imageOf(HANDLE process) {
    // 32,768 characters hold the longest path Windows allows, so one call is enough. size goes in
    // as the capacity and comes back as the length without the final null.
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return {};
    buffer.resize(size);
    return fs::path(buffer);
}

// Returns open handles and not process numbers. A handle keeps referring to its process after that
// has ended, so a reused number cannot mislead the wait.
std::vector<Handle> processesRunning(const fs::path &exe) {
    std::vector<Handle> found;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // Number 0 is the system idle process, which cannot be opened. The updater itself is left
        // out, as waiting for its own end would last until the deadline.
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == GetCurrentProcessId())
            continue;
        // SYNCHRONIZE is needed for the later wait, the query right for imageOf. Processes that do
        // not grant both are passed over.
        Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   entry.th32ProcessID));
        if (!process)
            continue;
        const fs::path image = imageOf(process.get());
        std::error_code ec;
        // Compares the files themselves, so letter case or short names do not matter. If either
        // file cannot be examined, the process counts as no match.
        if (!image.empty() && fs::equivalent(image, exe, ec) && !ec)
            found.push_back(std::move(process));
    }
    return found;
}

std::string utf8(const fs::path &path) {
    // In C++20 this is a string of char8_t, which does not convert to std::string and so is copied
    // unit by unit.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// One argument quoted as CommandLineToArgvW reads it back: backslashes are literal except before
// a quote, so those before the closing quote are doubled. Windows paths hold no quotes.
std::wstring quoted(const fs::path &arg) {
    std::wstring text = arg.wstring();
    size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == L'\\')
        ++trailing;
    return L"\"" + text + std::wstring(trailing, L'\\') + L"\"";
}

} // namespace

std::vector<fs::path> arguments(int argc, char **argv) {
    std::vector<fs::path> result;
    int count = 0;
    // The narrow argv may be unable to express characters outside its code page, so the wide
    // command line is split again. argv serves only when that fails.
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
    // A return equal to the buffer size means the name was cut off, so the buffer doubles. Eight
    // attempts go from 260 to 260 * 128 = 33,280 characters, beyond the longest Windows path.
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
    // The deadline is common to the whole list, so each process gets only the time its
    // predecessors left over.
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
        // A wait of 0 still tests the handle, so a process that ended while an earlier one was
        // being waited for does not count as timed out.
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
    // CreateProcessW may write into the command line, so it needs a mutable buffer. FALSE turns
    // handle inheritance off, which keeps the updater's files and lock out of the new program.
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &info))
        return lastError();
    // Closing the two handles does not end the program; kept open, they would hold its process
    // object after it exits.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
}

std::error_code moveReplacing(const fs::path &from, const fs::path &to) {
    // Without MOVEFILE_COPY_ALLOWED, moving a file to another volume fails and does not become a
    // copy. Write-through makes the call return only when the move is on disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return {};
}

std::error_code replaceKeepingOld(const fs::path &staged, const fs::path &installed,
                                  const fs::path &backup) {
    // A running program's file can be renamed but not overwritten, so the old file is moved away
    // first. An existing backup makes this fail, as replacing is not asked for. Until the second
    // move succeeds nothing is at the installed path, and if that fails the caller must move the
    // backup back.
    if (!MoveFileExW(installed.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH))
        return lastError();
    return moveReplacing(staged, installed);
}

std::error_code flushFile(const fs::path &file) {
    // FlushFileBuffers needs write access, unlike fsync on Linux, so a read-only file already
    // fails at opening.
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
    // Ends the process without destructors or library detach code, like a sudden crash. The exit
    // code matches the Linux side.
    TerminateProcess(GetCurrentProcess(), 137);
    ExitProcess(137);
}

void waitForInputToEnd() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    DWORD got = 0;
    // No standard input at all counts as its end. A pipe closed at the other side makes ReadFile
    // fail, which ends the loop as well.
    while (input && input != INVALID_HANDLE_VALUE &&
           ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
}

FileLock::~FileLock() {
    // INVALID_HANDLE_VALUE is also -1, so an open file's handle cannot be mistaken for the
    // unlocked state.
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle)); // drops the lock
}

FileLock::Outcome FileLock::acquire(const fs::path &file, std::chrono::milliseconds limit,
                                    const std::function<void()> &onWaiting, std::error_code &ec) {
    // Not inheritable: a client started later must not hold the installation's lock.
    Handle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        ec = lastError();
        return Failed;
    }
    const auto deadline = Clock::now() + limit;
    for (bool waited = false;; waited = true) {
        OVERLAPPED range{};
        // Locks one byte at offset 0, given by the zeroed OVERLAPPED. The byte need not exist, so
        // an empty file will do. Failing at once, not blocking, lets the loop keep its deadline.
        if (LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &range)) {
            // release() passes ownership to the object. On the other returns the local handle
            // still owns the file and closes it.
            m_handle = reinterpret_cast<std::intptr_t>(handle.release());
            return Locked;
        }
        // This error means that someone else holds the byte, and only then is another attempt
        // made.
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            ec = lastError();
            return Failed;
        }
        if (Clock::now() >= deadline)
            return Busy;
        // Called once, before the first pause, and not at all when the lock was free or the limit
        // was already used up.
        if (!waited)
            onWaiting();
        Sleep(50);
    }
}

std::optional<int> runAndWait(const fs::path &exe, const std::vector<fs::path> &args,
                              std::chrono::milliseconds limit) {
    std::wstring commandLine = quoted(exe);
    for (const fs::path &arg : args)
        commandLine += L" " + quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &info))
        return std::nullopt;
    CloseHandle(info.hThread);
    Handle process(info.hProcess);
    const auto count = limit.count();
    // INFINITE is the largest DWORD, 4,294,967,295, and would switch the time limit off. Larger
    // counts are cut to one less, counts below 0 become 0, and 5000 passes unchanged.
    const DWORD wait = count <= 0          ? 0
                       : count >= INFINITE ? INFINITE - 1
                                           : static_cast<DWORD>(count);
    // nullopt also stands for a program that could not start. One that runs over its time is left
    // running.
    if (WaitForSingleObject(process.get(), wait) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code))
        return -1;
    // Codes above the int range turn negative: 0xC0000005, an access violation, comes out as
    // -1,073,741,819.
    return static_cast<int>(code);
}

std::optional<int> callLibraryMain(const fs::path &library, const char *function, int argc,
                                   char **argv, std::string &error) {
    // Its own dependencies are looked for in its folder first (the installation's).
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The altered search order is defined only for an absolute path, so library must be one.
    if (!module) {
        error = "cannot load " + utf8(library) + ": " + lastError().message();
        return std::nullopt;
    }
    const FARPROC symbol = GetProcAddress(module, function);
    if (!symbol) {
        error = utf8(library) + " has no " + function;
        return std::nullopt;
    }
    using Main = int (*)(int, char **);
    // Through the generic function pointer type, which may be cast to any other.
    return reinterpret_cast<Main>(reinterpret_cast<void (*)()>(symbol))(argc, argv);
}

} // namespace updater::platform
