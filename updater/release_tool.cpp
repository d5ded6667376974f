// Release helper behind scripts/release: makes update keys, packs and signs release archives, and
// writes the version record the reference service serves.
//
//   tavri-release-tool keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   tavri-release-tool public-key SECRET_KEY_FILE
//   tavri-release-tool pack FOLDER ZIP_FILE
//   tavri-release-tool sign SECRET_KEY_FILE ZIP_FILE SIGNED_ARCHIVE
//   tavri-release-tool verify PUBLIC_KEY_FILE SIGNED_ARCHIVE
//   tavri-release-tool record VERSION ARCHIVE_NAME NOTES_FILE RECORD_FILE
//
// A SECRET_KEY_FILE of "-" takes the secret key from the environment variable
// TAVRI_UPDATE_SIGNING_KEY instead. A secret key is never printed; a NOTES_FILE of "-" means no
// release notes.
#include "files.h"
#include "pack.h"
#include "signature.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace updater;
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxKeyFileSize = 4096;
// The shift is done in uintmax_t because 2 << 30 does not fit a 32-bit int. The result is
// 2147483648 bytes, 2 GiB.
constexpr std::uintmax_t kMaxArchiveSize = std::uintmax_t(2) << 30;
constexpr std::uintmax_t kMaxNotesSize = 32 * 1024;

int fail(const std::string &message) {
    std::fprintf(stderr, "tavri-release-tool: %s\n", message.c_str());
    return 1;
}

std::string asText(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Fills `key` from the environment or a file. On false, `error` holds a message for the user,
// which names the source but does not quote its content.
bool loadSecretKey(const std::string &source, SecretKey &key, std::string &error) {
    if (source == "-") {
        const char *value = std::getenv("TAVRI_UPDATE_SIGNING_KEY");
        if (!value || !parseSecretKey(value, key)) {
            error = "TAVRI_UPDATE_SIGNING_KEY does not hold a secret key";
            return false;
        }
        return true;
    }
    std::optional<Bytes> text = readFile(source, kMaxKeyFileSize, error);
    bool ok = text && parseSecretKey(asText(*text), key);
    if (text)
        std::fill(text->begin(), text->end(), 0);
    // A message already set by readFile is more exact, so the general one is used only when the
    // text was read but did not parse.
    if (!ok && error.empty())
        error = source + " does not hold a secret key";
    return ok;
}

int keygen(const fs::path &secretFile, const fs::path &publicFile) {
    std::error_code ec;
    // Replacing a secret key would lose the means to sign for clients that hold its public key, so
    // one existing file of the pair is enough to stop.
    if (fs::exists(secretFile, ec) || fs::exists(publicFile, ec))
        return fail("refusing to overwrite an existing key file");
    PublicKey publicKey{};
    SecretKey secretKey;
    generateKeyPair(publicKey, secretKey);
    // 64 key bytes become 128 digits and a newline.
    std::string secretText = toHex(std::span(secretKey.data(), kSecretKeySize)) + "\n";
    // Readable by its owner only, before the key goes in.
    std::ofstream(secretFile, std::ios::binary).close();
    fs::permissions(secretFile, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    bool written = false;
    if (!ec) {
        // Reopening truncates the existing empty file, which keeps the permissions just set. If
        // setting them failed, no key text is written.
        std::ofstream out(secretFile, std::ios::binary | std::ios::trunc);
        out << secretText;
        out.close();
        // Checked after close, since buffered text may reach the file only then and a full disk
        // would show up late.
        written = static_cast<bool>(out);
    }
    std::fill(secretText.begin(), secretText.end(), '\0');
    // An error_code is true when it holds an error. The public key is written only once the secret
    // one is stored.
    if (!written || writeFileAtomically(publicFile, toHex(publicKey) + "\n"))
        return fail("cannot write the key files");
    return 0;
}

int publicKey(const std::string &secretSource) {
    SecretKey key;
    std::string error;
    if (!loadSecretKey(secretSource, key, error))
        return fail(error);
    // Only the secret key is needed as input, because the public key can be derived from it.
    std::printf("%s\n", toHex(publicKeyOf(key)).c_str());
    return 0;
}

// The zip is held in memory whole, and the signed copy goes to a separate output path.
int sign(const std::string &secretSource, const fs::path &zipFile, const fs::path &out) {
    SecretKey key;
    std::string error;
    if (!loadSecretKey(secretSource, key, error))
        return fail(error);
    std::optional<Bytes> zip = readFile(zipFile, kMaxArchiveSize, error);
    if (!zip)
        return fail(error);
    if (writeFileAtomically(out, signArchive(*zip, key)))
        return fail("cannot write " + displayPath(out));
    return 0;
}

int verify(const fs::path &publicFile, const fs::path &archive) {
    std::string error;
    std::optional<Bytes> keyText = readFile(publicFile, kMaxKeyFileSize, error);
    // A file that could not be read and one that does not parse both end up as an empty `key`; the
    // message below tells them apart by whether `error` was set.
    std::optional<PublicKey> key = keyText ? parsePublicKey(asText(*keyText)) : std::nullopt;
    if (!key)
        return fail(error.empty() ? displayPath(publicFile) + " holds no public key" : error);
    std::optional<Bytes> signedArchive = readFile(archive, kMaxArchiveSize, error);
    if (!signedArchive)
        return fail(error);
    // verifyArchive needs somewhere to put the zip's range, but this command uses only the
    // verdict.
    std::span<const unsigned char> zip;
    // A missing signature and a wrong one give the same message and exit code 1.
    if (verifyArchive(*signedArchive, *key, zip) != Verdict::Valid)
        return fail(displayPath(archive) + ": signature does not verify");
    return 0;
}

// Quotes text as a JSON string. Bytes from 0x80 up pass through unchanged, so UTF-8 input stays
// UTF-8.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // Taken as unsigned, because a negative char would pass the `< 0x20` test and be escaped as a
    // control character.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int record(const std::string &version, const std::string &archiveName, const std::string &notesFile,
           const fs::path &out) {
    std::string notes;
    if (notesFile != "-") {
        std::string error;
        std::optional<Bytes> text = readFile(notesFile, kMaxNotesSize, error);
        if (!text)
            return fail(error);
        notes = asText(*text);
        // Drops the line ends that editors leave at the end of a file: "Fixed\r\n" becomes
        // "Fixed". Line breaks inside the notes stay and are escaped.
        while (!notes.empty() && (notes.back() == '\n' || notes.back() == '\r'))
            notes.pop_back();
    }
    // All three values go through jsonString, so quotes or backslashes in them cannot break the
    // record. Without notes, the field is still written, as an empty string.
    const std::string json = "{\n  \"version\": " + jsonString(version) +
                             ",\n  \"archive\": " + jsonString(archiveName) +
                             ",\n  \"releaseNotes\": " + jsonString(notes) + "\n}\n";
    if (writeFileAtomically(out, json))
        return fail("cannot write " + displayPath(out));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Runs before the command is looked at, since the key and signature functions rely on it.
    if (!initCrypto())
        return fail("the cryptography library cannot start");
    const std::string command = args.empty() ? "" : args[0];
    // The size counts the command word too, so two operands make 3. A known command with the wrong
    // number of operands falls through to the usage message.
    if (command == "keygen" && args.size() == 3)
        return keygen(args[1], args[2]);
    if (command == "public-key" && args.size() == 2)
        return publicKey(args[1]);
    if (command == "pack" && args.size() == 3) {
        std::string error;
        // packFolder returns true on success, which becomes exit code 0.
        return packFolder(args[1], args[2], error) ? 0 : fail(error);
    }
    if (command == "sign" && args.size() == 4)
        return sign(args[1], args[2], args[3]);
    if (command == "verify" && args.size() == 3)
        return verify(args[1], args[2]);
    if (command == "record" && args.size() == 5)
        return record(args[1], args[2], args[3], args[4]);
    return fail("usage: keygen SECRET PUBLIC | public-key SECRET | pack FOLDER ZIP | "
                "sign SECRET ZIP SIGNED | verify PUBLIC SIGNED | record VERSION ARCHIVE NOTES OUT");
}
