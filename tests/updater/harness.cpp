#include "harness.h"

#include "pack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace updtest {

namespace {

std::string g_case;
bool g_failed = false;
// Cleared by beginCase, while g_failed stays set for the whole run. The Fixture's destructor reads
// it, so it reflects the case begun last.
bool g_caseFailed = false;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void copyProgram(const fs::path &from, const fs::path &to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755), fs::perm_options::replace);
}

} // namespace

void beginCase(const std::string &name) {
    g_case = name;
    g_caseFailed = false;
    std::cout << "case: " << name << std::endl;
}

// A failure is recorded and printed but does not stop the case, so later expectations are still
// checked and the clean-up still runs.
void expect(bool ok, const std::string &what) {
    if (ok)
        return;
    g_failed = g_caseFailed = true;
    std::cout << "FAIL [" << g_case << "] " << what << std::endl;
}

int finish() {
    std::cout << (g_failed ? "some expectations failed" : "all expectations met") << std::endl;
    return g_failed ? 1 : 0;
}

Tree versionFiles(const std::string &version, bool extra, int bulk) {
    // Each content carries the version, so a single file left over from another version shows up
    // in difference().
    Tree files{{"version.txt", version},
               {"lib/core.txt", "core " + version},
               {"qml/Main.qml", "// main view " + version},
               {"qml/controls/Button.qml", "// button " + version},
               {"share/readme.txt", "Tavri Chat " + version}};
    if (extra)
        files["lib/extra.txt"] = "extra " + version;
    for (int i = 0; i < bulk; ++i) {
        // The number is padded to three digits, so 7 gives data/007.txt and the files sort by
        // number up to 999.
        char name[32];
        std::snprintf(name, sizeof name, "data/%03d.txt", i);
        files[name] = "data " + std::to_string(i) + " of " + version;
    }
    return files;
}

// Has the form the client builds from version.txt and lib/core.txt, for example "2.0.0 core
// 2.0.0", without the newline that nextReport cuts off.
std::string reportOf(const std::string &version) {
    return version + " core " + version;
}

// Folders get no entry of their own, so an empty folder left behind makes no difference between
// two snapshots.
Tree snapshot(const fs::path &folder) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(folder).generic_string();
        if (name == ".tavri-update" || name == "updater/updater.log") {
            it.disable_recursion_pending();
            continue;
        }
        // The status of the link itself, not of its target. A link is recorded by where it points,
        // so replacing a file with a link to an equal file still counts as a change.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree[name] = "link to " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (fs::is_regular_file(status)) {
            const bool executable =
                (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
            tree[name] = contentOf(it->path()) + (executable ? "#x" : "");
        }
    }
    return tree;
}

// The first pass finds missing and changed names, the second those only in the actual tree.
// Expected {a:1, b:2} against actual {a:1, b:3, c:4} gives " changed b; unexpected c;".
std::string difference(const Tree &expected, const Tree &actual) {
    std::string text;
    for (const auto &[name, content] : expected) {
        auto found = actual.find(name);
        if (found == actual.end())
            text += " missing " + name + ";";
        else if (found->second != content)
            text += " changed " + name + ";";
    }
    for (const auto &[name, content] : actual)
        if (!expected.count(name))
            text += " unexpected " + name + ";";
    return text;
}

Child spawn(const std::vector<std::string> &argv, bool pipeInput, bool pipeError,
            const std::vector<std::string> &extraEnvironment) {
    Child child;
    int inPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Close-on-exec keeps the original descriptors out of the child; only the copies made on 0 and
    // 2 survive. Otherwise the child would hold the writing end of its own input and never see it
    // end.
    if (pipeInput && pipe2(inPipe, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        child.in = inPipe[1];
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (pipeError && pipe2(errPipe, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        child.err = errPipe[0];
    }
    // Ours, but for the names given anew.
    const auto overridden = [&](std::string_view entry) {
        // Only the part before '=' is compared, so TAVRI_FAKE_CLIENT_REPORT=/dev/null replaces the
        // Fixture's value. With both entries present, a lookup could find the inherited one first.
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string &extra : extraEnvironment)
            if (extra.substr(0, extra.find('=')) == name)
                return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        if (!overridden(*entry))
            environment.emplace_back(*entry);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // The pointers refer into the strings of `environment`, which must not grow or change from
    // here until the spawn.
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char *> argp;
    for (std::string &arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    const int rc = posix_spawn(&child.pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. While it held the writing end of the error pipe,
    // readToEnd would never reach the end.
    for (int fd : {inPipe[0], errPipe[1]})
        if (fd >= 0)
            close(fd);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0) {
        expect(false, "cannot start " + argv[0] + ": " + std::strerror(rc));
        child.pid = -1;
    }
    return child;
}

// Closing the input first lets a client that waits for its end finish; waiting before that would
// block forever. Callers that want the error output read it before calling this. The fields go
// back to -1, so a second call closes and waits for nothing.
int reap(Child &child) {
    for (int *fd : {&child.in, &child.err}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    int status = 0;
    if (child.pid > 0) {
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child.pid = -1;
    return status;
}

bool readUntil(int fd, const std::string &marker, std::string &text) {
    char buffer[4096];
    // The whole text is searched each time, so a marker split between two reads is found. Bytes
    // that came after the marker stay in `text`.
    while (text.find(marker) == std::string::npos) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        text.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

std::string readToEnd(int fd) {
    std::string text;
    // A single NUL serves as a marker that a text log does not contain, so reading goes on to the
    // end. The length is given because the plain literal would make an empty marker, found at
    // once.
    readUntil(fd, std::string(1, '\0'), text);
    return text;
}

std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

int exitCode(int status) {
    // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one when a signal ended the
    // child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeFile(const fs::path &file, const std::string &content, bool executable) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the mode is set.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(file, fs::perms(executable ? 0755 : 0644), fs::perm_options::replace);
}

void writeBytes(const fs::path &file, const Bytes &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readBytes(const fs::path &file) {
    const std::string text = contentOf(file);
    return Bytes(text.begin(), text.end());
}

fs::path programFromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value) {
        std::cerr << name << " is not set (run through CTest)" << std::endl;
        // Code 2 tells a broken set-up apart from failed expectations, for which finish() returns
        // 1.
        std::exit(2);
    }
    return value;
}

Fixture::Fixture() {
    if (!updater::initCrypto())
        std::exit(2);
    const fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = (base / "tavri-updater-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the name of the folder it
    // created.
    if (!mkdtemp(pattern.data()))
        std::exit(2);
    root = fs::path(pattern);
    install = root / "install";
    archive = root / "tavrichat_update.zip";
    // The keys must exist before writeInstallation, which stores the public one in the
    // installation.
    updater::generateKeyPair(publicKey, secretKey);
    writeInstallation(install, "1.0.0", false);

    m_fifo = root / "reports";
    if (mkfifo(m_fifo.c_str(), 0600) != 0)
        std::exit(2);
    // Read and write: the FIFO never reports end of file between two clients.
    m_reports = open(m_fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // spawn copies the environment, so clients started directly or by the updater find the FIFO. A
    // later Fixture overwrites the value with its own.
    setenv("TAVRI_FAKE_CLIENT_REPORT", m_fifo.c_str(), 1);
}

Fixture::~Fixture() {
    if (m_reports >= 0)
        close(m_reports);
    if (g_caseFailed && std::getenv("TAVRI_KEEP_TEST_FILES"))
        return;
    // With an error code, remove_all reports a failure without throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Writes over what is there and removes nothing: version 1.0.0 written onto 2.0.0 keeps
// lib/extra.txt unless the caller deletes it.
void Fixture::writeInstallation(const fs::path &folder, const std::string &version, bool extra,
                                int bulk) const {
    copyProgram(programFromEnvironment("TAVRI_FAKE_CLIENT"), folder / "tavri-chat");
    copyProgram(programFromEnvironment("TAVRI_UPDATER"), folder / "updater" / "updater");
    writeFile(folder / "updater" / "update_key.pub", updater::toHex(publicKey) + "\n");
    for (const auto &[name, content] : versionFiles(version, extra, bulk))
        writeFile(folder / name, content);
}

Bytes Fixture::zipOf(const fs::path &tree) const {
    const fs::path zip = root / "packed.zip";
    std::string error;
    expect(updater::packFolder(tree, zip, error), "packing " + tree.string() + ": " + error);
    Bytes bytes = readBytes(zip);
    fs::remove(zip);
    return bytes;
}

Bytes Fixture::signedArchiveOf(const fs::path &tree) const {
    return updater::signArchive(zipOf(tree), secretKey);
}

int Fixture::runUpdater(std::string &log, const std::vector<std::string> &environment) const {
    Child child = startUpdater(false, environment);
    // The log is drained before the wait, since an updater blocked on a full pipe would never
    // exit.
    log = readToEnd(child.err);
    return reap(child);
}

Child Fixture::startUpdater(bool pipeInput, const std::vector<std::string> &environment) const {
    return spawn({updater().string(), archive.string(), client().string(), install.string()},
                 pipeInput, true, environment);
}

std::optional<std::string> Fixture::nextReport(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Reports may arrive together. From "1.0.0 core 1.0.0\n2.0.0 core 2.0.0\n" the first call
        // returns the first line, and the next call finds the second here without reading.
        if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd entry{m_reports, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the remaining time is computed
        // anew and decides whether to give up.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(m_reports, buffer, sizeof buffer);
        if (got > 0)
            m_pending.append(buffer, static_cast<size_t>(got));
    }
}

std::optional<std::string> Fixture::runClient() {
    Child child = spawn({client().string()}, false, false);
    // The FIFO holds the report even if the client has already exited, so it can be read before
    // the client is reaped.
    std::optional<std::string> report = nextReport();
    const int status = reap(child);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "the installed client ended with " + describeStatus(status));
    return report;
}

} // namespace updtest
