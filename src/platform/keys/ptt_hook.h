#pragma once

// The push-to-talk hook: what the global key watcher feeds. It tells the current callback when
// the push-to-talk key goes down and up (once per press, however long the key is held) and hands
// the next key pressed to a one-shot capture receiver (assigning a new key).
//
// Plain C++, so the Windows build can be checked without Qt. Everything runs on the thread that
// installed the hook. The key procedure changes only the hook's four fields; callbacks run later,
// in tasks queued through the post function, each with the callback that was current when its
// key event was seen.

#include "platform/keys/key_transition.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace keys {

using PttCallback = std::function<void(bool down)>;
using PttCaptureCallback = std::function<void(int virtualKey)>;

class PttHook {
public:
    // The key watcher behind the hook.
    struct Backend {
        // Starts a watcher feeding the hook's procedure (through `sink`); returns its handle, 0
        // on failure.
        std::function<std::intptr_t(PttHook &)> install;
        // Stops the watcher of a handle.
        std::function<void(std::intptr_t)> remove;
    };
    // Queues a task on the event loop: it runs after the procedure has returned.
    using Post = std::function<void(std::function<void()>)>;
    // The push-to-talk key (a virtual-key code, none when unassigned).
    using KeyCodeSource = std::function<std::optional<int>()>;

    PttHook(Backend backend, Post post);
    ~PttHook();
    PttHook(const PttHook &) = delete;
    PttHook &operator=(const PttHook &) = delete;

    void setKeyCodeSource(KeyCodeSource source) { _keyCode = std::move(source); }
    std::optional<int> pttKeyCode() const { return _keyCode ? _keyCode() : std::nullopt; }

    // Makes callback current and installs the hook unless one is installed. A failed
    // installation leaves the handle at 0, so a later call tries again.
    void installPttHook(PttCallback callback);
    // Removes the hook, if any, and clears the callback, the capture receiver and the held key.
    void removePttHook();
    // The hook procedure, called by the key watcher for every key event of the session.
    void _pttKeyboardProc(KeyTransition transition, int virtualKey);
    // The procedure in the key watcher's form, the hook as its context.
    static void sink(void *hook, KeyTransition transition, int virtualKey);

    // Sets the one-shot receiver of the next key pressed (a capture starts), or clears it with
    // none (the capture is cancelled).
    void setCaptureCallback(PttCaptureCallback receiver) {
        _pttCaptureCallback = std::move(receiver);
    }

    // Handle of the installed hook; 0 when none is installed (push-to-talk unavailable).
    std::intptr_t hook() const { return _pttHook; }
    // The push-to-talk key is held, as far as the hook has seen.
    bool keyDown() const { return _pttDown; }
    // A capture waits for its key.
    bool capturing() const { return bool(_pttCaptureCallback); }
    bool hasCallback() const { return bool(_pttCallback); }

private:
    void queue(std::function<void()> task) const;

    std::intptr_t _pttHook = 0;
    PttCallback _pttCallback;
    PttCaptureCallback _pttCaptureCallback;
    bool _pttDown = false;

    Backend _backend;
    Post _post;
    KeyCodeSource _keyCode;
};

} // namespace keys
