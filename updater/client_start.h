#pragma once

#include <filesystem>

// The first thing the client does when it starts, before it loads anything of its installation
// beyond its own executable: an update that an updater began and did not finish (it was killed,
// or the machine went down) leaves the installation with old and new files side by side, and the
// client's own libraries may then not even load. So the executable links nothing of the
// installation; it looks at the updater's journal, has the updater finish or undo that update
// (`updater --recover`, waiting for it), and only then loads the library that is the client.
namespace updater {

enum class StartRecovery { NothingToDo, Recovered, Failed };

// When the journal in `installFolder` says an update was cut off, runs the updater beside the
// client with --recover and waits for it (bounded).
StartRecovery recoverBeforeStart(const std::filesystem::path &installFolder);

// recoverBeforeStart for the executable's own folder, then loads `library` from there and
// returns what its `entry` (extern "C" int entry(int, char **)) returns; 1 when it cannot load.
int startClient(int argc, char **argv, const char *library, const char *entry);

} // namespace updater
