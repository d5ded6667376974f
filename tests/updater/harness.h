#pragma once

#include "signature.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Scaffolding of the updater's tests (Linux): installations of a stand-in client, signed archives,
// child processes with pipes, and the FIFO on which the stand-in client reports its version.
namespace updtest {

namespace fs = std::filesystem;
using updater::Bytes;

// Records a failed expectation of the current case; the test exits non-zero when any failed.
void expect(bool ok, const std::string &what);
void beginCase(const std::string &name);
int finish();

// A file tree: relative name -> content, with "#x" appended for executable files.
using Tree = std::map<std::string, std::string>;

// What an installation of `version` holds besides its programs; `extra` adds lib/extra.txt, and
// `bulk` files data/NNN.txt more (an installation as large as the client's).
Tree versionFiles(const std::string &version, bool extra, int bulk = 0);
// The stand-in client's report for an installation of `version`.
std::string reportOf(const std::string &version);

// Reads a tree back, without the updater's working folder and log.
Tree snapshot(const fs::path &folder);
// Human-readable difference of two trees, empty when equal.
std::string difference(const Tree &expected, const Tree &actual);

struct Child {
    pid_t pid = -1;
    int in = -1;  // its standard input, when asked for
    int err = -1; // its standard error, when asked for
};

Child spawn(const std::vector<std::string> &argv, bool pipeInput, bool pipeError,
            const std::vector<std::string> &extraEnvironment = {});
// Closes the child's pipes and reaps it; the raw wait status.
int reap(Child &child);
// Reads the pipe until `marker` appears (true) or it ends (false); `text` keeps what was read.
bool readUntil(int fd, const std::string &marker, std::string &text);
std::string readToEnd(int fd);
std::string describeStatus(int status);
// The exit code of a child that exited, or -1.
int exitCode(int status);

// One test's world: a temporary folder, a fresh update key, an installation, the report FIFO.
class Fixture {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    fs::path root;
    fs::path install;
    fs::path archive; // where the client leaves the download
    updater::PublicKey publicKey{};
    updater::SecretKey secretKey;

    // The client, the updater and their key, and versionFiles(version, extra, bulk).
    void writeInstallation(const fs::path &folder, const std::string &version, bool extra,
                           int bulk = 0) const;
    // A signed archive of a tree written by writeInstallation.
    Bytes signedArchiveOf(const fs::path &tree) const;
    Bytes zipOf(const fs::path &tree) const;

    fs::path updater() const { return install / "updater" / "updater"; }
    fs::path client() const { return install / "tavri-chat"; }
    // Runs the updater on `archive`; its exit status and everything it wrote to standard error.
    int runUpdater(std::string &log, const std::vector<std::string> &environment = {}) const;
    // Starts the updater on `archive`, its standard error piped (and its input, when asked).
    Child startUpdater(bool pipeInput, const std::vector<std::string> &environment = {}) const;

    // The next report of a stand-in client (waits for it, at most `limit`).
    std::optional<std::string> nextReport(std::chrono::seconds limit = std::chrono::seconds(30));
    // Starts the installed client, takes its report and lets it end.
    std::optional<std::string> runClient();

private:
    fs::path m_fifo;
    int m_reports = -1;
    std::string m_pending;
};

void writeFile(const fs::path &file, const std::string &content, bool executable = false);
void writeBytes(const fs::path &file, const Bytes &bytes);
Bytes readBytes(const fs::path &file);

// Environment set by CTest: paths of the built programs.
fs::path programFromEnvironment(const char *name);

} // namespace updtest
