/*
 * Turns keys to and from hexadecimal text and puts Ed25519 signatures on archives through
 * libsodium. signArchive builds the layout that verifyArchive takes apart from the end: magic
 * first, then signature, then the zip bytes. Both parsers share decodeHex, which accepts white
 * space around the digits but not between them. initCrypto has to succeed before the rest is used.
 */
#include "signature.h"

#include <cstring>

#include <sodium.h>

namespace updater {

// The header spells out its sizes without including sodium.h; a mismatch with the library stops
// the build here.
static_assert(kPublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(kSecretKeySize == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureSize == crypto_sign_BYTES);

namespace {

// Strips surrounding white space and decodes exactly `out.size()` bytes of hexadecimal.
bool decodeHex(std::string_view text, std::span<unsigned char> out) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // Two digits per byte: a 32-byte public key needs exactly 64 digits after trimming.
    if (text.size() != out.size() * 2)
        return false;
    size_t written = 0;
    const char *end = nullptr;
    // Given an end pointer, sodium_hex2bin can report success after stopping at a character that
    // is not hexadecimal, so the byte count and the end position are checked as well.
    return sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written,
                          &end) == 0 &&
           written == out.size() && end == text.data() + text.size();
}

} // namespace

SecretKey::~SecretKey() {
    // Unlike a plain fill of memory about to be released, sodium_memzero is not optimised away.
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

bool initCrypto() {
    // sodium_init returns 1 when the library is already set up, so repeated calls succeed too.
    return sodium_init() >= 0;
}

std::optional<PublicKey> parsePublicKey(std::string_view text) {
    PublicKey key{};
    if (!decodeHex(text, key))
        return std::nullopt;
    return key;
}

bool parseSecretKey(std::string_view text, SecretKey &key) {
    return decodeHex(text, std::span<unsigned char>(key.data(), kSecretKeySize));
}

std::string toHex(std::span<const unsigned char> bytes) {
    // sodium_bin2hex also writes a terminating zero; the extra character makes room for it and is
    // then dropped.
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

void generateKeyPair(PublicKey &publicKey, SecretKey &secretKey) {
    crypto_sign_keypair(publicKey.data(), secretKey.data());
}

PublicKey publicKeyOf(const SecretKey &secretKey) {
    PublicKey key{};
    crypto_sign_ed25519_sk_to_pk(key.data(), secretKey.data());
    return key;
}

Bytes signArchive(std::span<const unsigned char> zip, const SecretKey &key) {
    Bytes result(zip.begin(), zip.end());
    // For a 1000-byte zip, the signature takes bytes 1000 to 1063 and the magic 1064 to 1071.
    result.resize(zip.size() + kSignatureSize);
    crypto_sign_detached(result.data() + zip.size(), nullptr, zip.data(), zip.size(), key.data());
    result.insert(result.end(), kSignatureMagic.begin(), kSignatureMagic.end());
    return result;
}

Verdict verifyArchive(std::span<const unsigned char> signedArchive, const PublicKey &key,
                      std::span<const unsigned char> &zip) {
    const size_t trailer = kSignatureSize + kSignatureMagic.size();
    // The trailer is 72 bytes. An input no longer than that has no zip bytes and counts as not
    // signed; the size test also keeps memcmp inside the buffer.
    if (signedArchive.size() <= trailer ||
        std::memcmp(signedArchive.data() + signedArchive.size() - kSignatureMagic.size(),
                    kSignatureMagic.data(), kSignatureMagic.size()) != 0)
        return Verdict::NotSigned;
    const auto body = signedArchive.first(signedArchive.size() - trailer);
    const unsigned char *signature = signedArchive.data() + body.size();
    if (crypto_sign_verify_detached(signature, body.data(), body.size(), key.data()) != 0)
        return Verdict::BadSignature;
    // A view, not a copy: it is valid only as long as the caller's archive buffer. On the other
    // verdicts `zip` is left as it was.
    zip = body;
    return Verdict::Valid;
}

} // namespace updater
