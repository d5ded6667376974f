#pragma once

#include <cstdint>
#include <string_view>

// Names the updater and the installation agree on. The installation folder holds the client
// executable at its top; the updater, its key and its log live in the "updater" subfolder.
namespace updater {

#ifdef _WIN32
inline constexpr std::string_view kClientExecutable = "tavri-chat.exe";
#else
inline constexpr std::string_view kClientExecutable = "tavri-chat";
#endif

// Beside the updater's own executable.
inline constexpr std::string_view kPublicKeyFile = "update_key.pub";
inline constexpr std::string_view kLogFile = "updater.log";

// Inside the installation folder: the updater's working folder (staging, backup, plan, and the
// list of files the last update installed). No archive entry may name anything in it.
inline constexpr std::string_view kWorkFolder = ".tavri-update";
inline constexpr std::string_view kStagingFolder = "staging";
inline constexpr std::string_view kBackupFolder = "backup";
inline constexpr std::string_view kPlanFile = "plan";
inline constexpr std::string_view kCommittedFile = "committed";
inline constexpr std::string_view kManifestFile = "installed-files.txt";
// Locked by the updater for its whole run (platform::FileLock); never removed.
inline constexpr std::string_view kLockFile = "lock";

// The updater's own subfolder and log, as archive entry names see them.
inline constexpr std::string_view kUpdaterFolder = "updater";

// The most a release archive may unpack to, and the most entries it may hold: a whole
// installation of the client with its libraries is far below both.
inline constexpr std::uint64_t kMaxUnpackedSize = std::uint64_t(1) << 30;
inline constexpr std::uint64_t kMaxEntries = 20000;

} // namespace updater
