#pragma once

// The push-to-talk hook: process-wide state fed by the global key watcher. It tells the current
// callback when the push-to-talk key goes down and up (once per press, however long the key is
// held) and hands the next key pressed to a one-shot capture receiver (assigning a new key).
//
// Everything here runs on the user-interface thread. The key procedure changes only the four
// hook globals; callbacks run later, in tasks queued on the event loop, each with the callback
// that was current when its key event was seen.

#include "platform/keys/key_transition.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ptt {

using PttCallback = std::function<void(bool down)>;
using PttCaptureCallback = std::function<void(int virtualKey)>;

// Handle of the installed hook; 0 when none is installed (push-to-talk unavailable).
extern std::intptr_t _pttHook;
// Told true when the push-to-talk key goes down and false when it goes up.
extern PttCallback _pttCallback;
// One-shot receiver of the next key pressed; set to start a capture, cleared to cancel it.
extern PttCaptureCallback _pttCaptureCallback;
// The push-to-talk key is held, as far as the hook has seen.
extern bool _pttDown;

// Makes callback current and installs the hook unless one is installed. A failed installation
// leaves _pttHook at 0, so a later call tries again.
void installPttHook(PttCallback callback);

// Removes the hook, if any, and clears all four globals.
void removePttHook();

// The hook procedure, called by the key watcher for every key event of the session.
void _pttKeyboardProc(keys::KeyTransition transition, int virtualKey);

// What the hook is bound to. The application binds them once at start-up (usePlatformKeyWatcher
// in ptt_qt.h, and the settings' pttKeyCode); tests bind their own.

// The key watcher behind the hook.
struct PttHookBackend {
    // Starts a watcher feeding _pttKeyboardProc; returns its handle, 0 on failure.
    std::function<std::intptr_t()> install;
    // Stops the watcher of a handle.
    std::function<void(std::intptr_t)> remove;
};
void setPttHookBackend(PttHookBackend backend);

// Queues a task on the event loop: it runs after the procedure has returned.
using PttPost = std::function<void(std::function<void()>)>;
void setPttPost(PttPost post);

// Reads the push-to-talk key (a virtual-key code, none when unassigned) from the settings.
void setPttKeyCodeSource(std::function<std::optional<int>()> source);
std::optional<int> pttKeyCode();

} // namespace ptt
