#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Ed25519 signatures over update archives (libsodium).
//
// A signed archive is the zip file's bytes, then the 64-byte detached signature of exactly those
// bytes, then the 8 bytes of kSignatureMagic. The client downloads one file, so the signature
// travels inside it; the updater checks it before it reads a single zip entry.
namespace updater {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSecretKeySize = 64;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::string_view kSignatureMagic = "TAVRSIG1";

using PublicKey = std::array<unsigned char, kPublicKeySize>;

// A secret key held in memory; wiped when it goes.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }

private:
    std::array<unsigned char, kSecretKeySize> m_bytes{};
};

// Must succeed before any other call here.
bool initCrypto();

// Key files hold one line of hexadecimal digits: 64 for a public key, 128 for a secret key.
std::optional<PublicKey> parsePublicKey(std::string_view text);
bool parseSecretKey(std::string_view text, SecretKey &key);
std::string toHex(std::span<const unsigned char> bytes);

void generateKeyPair(PublicKey &publicKey, SecretKey &secretKey);
PublicKey publicKeyOf(const SecretKey &secretKey);

// The zip's bytes followed by their signature and the magic.
Bytes signArchive(std::span<const unsigned char> zip, const SecretKey &key);

enum class Verdict { Valid, NotSigned, BadSignature };

// On Valid, `zip` is set to the signed zip bytes inside `signedArchive`.
Verdict verifyArchive(std::span<const unsigned char> signedArchive, const PublicKey &key,
                      std::span<const unsigned char> &zip);

} // namespace updater
