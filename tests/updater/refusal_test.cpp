// Archives and situations the updater must refuse. In each, the installed version stays exactly
// as it was and runnable: the updater starts the old client again, or leaves it running.
#include "crafted_zip.h"
#include "harness.h"
#include "layout.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace updtest;

namespace {

// Exit codes of the updater.
constexpr int kClientStillRunning = 4;
constexpr int kNotAuthentic = 6;
constexpr int kBadArchive = 7;
constexpr int kSwapFailed = 8;

// One refusal: `archive` makes the file, `prepare` then alters the installation, and run() checks
// the outcome against the other fields. The trailing fields have defaults, so a simple case gives
// only the first four.
struct Case {
    const char *name;
    std::function<Bytes(Fixture &, const fs::path &v2)> archive; // the file handed over
    int exitCode;
    const char *reason;                          // in the updater's log
    std::function<void(Fixture &)> prepare = {}; // changes the installation first
    std::vector<std::string> environment = {};   // for the updater
    // Places outside the installation, which the snapshot comparison cannot see.
    std::vector<fs::path> mustNotExist = {};     // relative to the fixture's root
    bool clientKeepsRunning = false;
};

// Uses the key whose public half is installed, so the signature holds and the refusal has to come
// from a later check.
Bytes signedWith(Fixture &f, const Bytes &zip) {
    return updater::signArchive(zip, f.secretKey);
}

// Starts from the proper v2 archive, so the crafted entry is what sets it apart.
Bytes withEntry(Fixture &f, const fs::path &v2, CraftedEntry entry) {
    return signedWith(f, withEntries(f.zipOf(v2), {std::move(entry)}, f.root));
}

// A zip bomb: two entries of zeros, each within the limit, past it together, compressed to a
// small archive.
Bytes bomb(Fixture &f) {
    // Half the limit plus 1 MiB: two such entries exceed the limit by 2 MiB, so only a check on
    // the running total can refuse them.
    const std::uint64_t half = updater::kMaxUnpackedSize / 2 + (1 << 20);
    const Bytes zip = craftZip({{"version.txt", "2.0.0"},
                                {"lib/first.bin", "", 0100644, false, half},
                                {"lib/second.bin", "", 0100644, false, half}},
                               f.root);
    // Checks the test's own input: the zeros must really have been compressed for this to be a
    // bomb.
    expect(zip.size() < 4 * 1024 * 1024,
           "the bomb is not small: " + std::to_string(zip.size()) + " bytes");
    return signedWith(f, zip);
}

Bytes tooManyEntries(Fixture &f) {
    std::vector<CraftedEntry> entries;
    // The <= makes one entry more than the limit. The case below expects the number 20000 in the
    // log, so a changed limit needs that text changed too.
    for (std::uint64_t i = 0; i <= updater::kMaxEntries; ++i)
        entries.push_back({"data/" + std::to_string(i), ""});
    return signedWith(f, craftZip(entries, f.root));
}

// Declares 1 KiB and holds 4 MiB.
Bytes lyingAboutItsSize(Fixture &f) {
    // The real size is 4 << 20 = 4194304 bytes. The declared size is altered before signing, so
    // the signature covers the false value.
    const Bytes zip =
        craftZip({{"version.txt", "2.0.0"}, {"lib/big.bin", "", 0100644, false, 4 << 20}}, f.root);
    return signedWith(f, withDeclaredSize(zip, "lib/big.bin", 1024));
}

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        {"tampered archive",
         [](Fixture &f, const fs::path &v2) {
             Bytes bytes = f.signedArchiveOf(v2);
             // Flips one bit in the middle and keeps the length, so a signature is still found but
             // no longer fits.
             bytes[bytes.size() / 2] ^= 0x01;
             return bytes;
         },
         kNotAuthentic, "signature does not match"},
        {"archive signed with another key",
         [](Fixture &f, const fs::path &v2) {
             updater::PublicKey otherPublic{};
             updater::SecretKey other;
             // The signature is well formed and fits the archive, but its public key is not the
             // one in the installation.
             updater::generateKeyPair(otherPublic, other);
             return updater::signArchive(f.zipOf(v2), other);
         },
         kNotAuthentic, "signature does not match"},
        {"archive cut short",
         [](Fixture &f, const fs::path &v2) {
             Bytes bytes = f.signedArchiveOf(v2);
             // The second half is dropped, so the updater is expected to find no signature at all,
             // not one that fails to match.
             bytes.resize(bytes.size() / 2);
             return bytes;
         },
         kNotAuthentic, "carries no signature"},
        {"no update key installed",
         [](Fixture &f, const fs::path &v2) { return f.signedArchiveOf(v2); }, kNotAuthentic,
         "no usable update key",
         [](Fixture &f) { fs::remove(f.install / "updater" / "update_key.pub"); }},
        {"signed entry climbing out with ..",
         [](Fixture &f, const fs::path &v2) {
             // Taken from the installation folder, this name leads to escape.txt in the fixture's
             // root, where mustNotExist looks for it.
             return withEntry(f, v2, {"../escape.txt", "planted"});
         },
         kBadArchive,
         "climbs with '..'",
         {},
         {},
         {"escape.txt"}},
        {"signed entry with an absolute path",
         [](Fixture &f, const fs::path &v2) {
             // The path lies in the fixture's temporary folder, so even a file wrongly written
             // there is removed with the rest.
             return withEntry(f, v2, {(f.root / "absolute.txt").string(), "planted"});
         },
         kBadArchive,
         "is absolute",
         {},
         {},
         {"absolute.txt"}},
        {"signed entry climbing out with backslashes",
         [](Fixture &f, const fs::path &v2) {
             // The name is lib\..\..\escape.txt. Read as separators, the backslashes would go into
             // lib, back out, and then one level above the target folder.
             return withEntry(f, v2, {"lib\\..\\..\\escape.txt", "planted"});
         },
         kBadArchive, "backslash"},
        {"signed symbolic link entry",
         [](Fixture &f, const fs::path &v2) {
             // 0120777 is the Unix mode of a symbolic link with all permission bits, and the
             // entry's content is the link's target.
             return withEntry(f, v2, {"lib/passwd", "/etc/passwd", 0120777});
         },
         kBadArchive, "is a symbolic link"},
        {"signed archive that unpacks past the size limit",
         [](Fixture &f, const fs::path &) { return bomb(f); }, kBadArchive,
         "would unpack to more than"},
        {"signed archive with too many entries",
         [](Fixture &f, const fs::path &) { return tooManyEntries(f); }, kBadArchive,
         "holds more than 20000 entries"},
        {"signed archive whose entry holds more than it declares",
         [](Fixture &f, const fs::path &) { return lyingAboutItsSize(f); }, kBadArchive,
         "holds more than the archive declares"},
        {"signed entry whose name is not UTF-8",
         [](Fixture &f, const fs::path &v2) {
             // The bytes 0xff and 0xfe do not occur in valid UTF-8.
             return withEntry(f, v2, {"lib/\xff\xfe.txt", "planted", 0100644, false, 0, true});
         },
         kBadArchive, "is not valid UTF-8"},
        {"signed archive with damaged data",
         [](Fixture &f, const fs::path &) {
             // The large entry comes first, so offset 4096 lies past its short header and well
             // within its 65536 bytes. The flipped bit turns an 'x' into a 'y'. Signing comes
             // after the damage, so the signature is valid and the archive's own check has to
             // notice.
             Bytes zip = craftZip({{"lib/big.bin", std::string(64 * 1024, 'x'), 0100644, true},
                                   {"version.txt", "2.0.0"}},
                                  f.root);
             zip[4096] ^= 0x01; // inside the stored data of the first entry
             return signedWith(f, zip);
         },
         kBadArchive, "is damaged"},
        {"entry through a link in the installation",
         [](Fixture &f, const fs::path &v2) {
             // The name itself is harmless; it is the link made by `prepare` that leads outside.
             // The refusal is therefore expected from the swap, not from the check of the archive.
             return withEntry(f, v2, {"data/planted.txt", "planted"});
         },
         kSwapFailed,
         "would go through a link",
         [](Fixture &f) {
             fs::create_directories(f.root / "outside");
             // v2 has no data folder of its own, so the planted entry is what meets this link.
             fs::create_directory_symlink(f.root / "outside", f.install / "data");
         },
         {},
         {"outside/planted.txt"}},
        {"failure in the middle of the swap",
         [](Fixture &f, const fs::path &v2) { return f.signedArchiveOf(v2); },
         kSwapFailed,
         "restoring the installed version",
         {},
         {"TAVRI_UPDATER_TEST_FAULT=fail-after-swaps:3"}},
        {"client that does not end",
         [](Fixture &f, const fs::path &v2) { return f.signedArchiveOf(v2); },
         kClientStillRunning,
         "still running",
         {},
         {"TAVRI_UPDATER_WAIT_LIMIT_MS=200"},
         {},
         true},
    };
    return all;
}

void run(const Case &c) {
    beginCase(c.name);
    Fixture f;
    const fs::path v2 = f.root / "v2";
    f.writeInstallation(v2, "2.0.0", true);
    writeBytes(f.archive, c.archive(f, v2));
    if (c.prepare)
        c.prepare(f);
    // Taken after `prepare`, so a removed key or an added link belongs to the state that must be
    // kept.
    const Tree before = snapshot(f.install);

    Child client;
    if (c.clientKeepsRunning) {
        // The piped input stays open, which keeps this client running while the updater waits for
        // it.
        client = spawn({f.client().string()}, true, false);
        // Waiting for the report makes sure the client is up before the updater starts, and takes
        // the report off the FIFO so that it is not mistaken for a later one.
        expect(f.nextReport() == reportOf("1.0.0"), "the old client did not start");
    }
    std::string log;
    const int status = f.runUpdater(log, c.environment);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode,
           "expected exit code " + std::to_string(c.exitCode) + ", got " + describeStatus(status) +
               "\n" + log);
    // Several causes share an exit code, kBadArchive above all, so the reason in the log shows
    // that the intended check refused.
    expect(log.find(c.reason) != std::string::npos,
           "the log does not give the reason \"" + std::string(c.reason) + "\":\n" + log);

    const std::string diff = difference(before, snapshot(f.install));
    expect(diff.empty(), "the installation changed:" + diff);
    for (const fs::path &outside : c.mustNotExist)
        expect(!fs::exists(f.root / outside), "a file was written at " + outside.string());
    // snapshot() leaves out .tavri-update, so leftovers of a refused update are looked for
    // separately.
    for (const char *left : {"staging", "backup", "plan", "committed"})
        expect(!fs::exists(f.install / ".tavri-update" / left),
               std::string("the updater left .tavri-update/") + left);

    if (c.clientKeepsRunning) {
        close(client.in); // now let it end
        // Marks the pipe as closed, so reap does not close the same descriptor number again.
        client.in = -1;
        reap(client);
        // No report is expected from the updater here, so the test starts the client itself to
        // show that the installation still runs.
        expect(f.runClient() == reportOf("1.0.0"), "the old client does not run any more");
    } else {
        expect(f.nextReport() == reportOf("1.0.0"), "the updater did not start the old client");
    }
}

} // namespace

int main() {
    // Every case runs in its own Fixture, and a failed one does not keep the next from running.
    for (const Case &c : cases())
        run(c);
    return finish();
}
