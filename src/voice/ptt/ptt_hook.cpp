/*
 * Keeps the push-to-talk state and turns raw key events into queued callbacks. The backend, the
 * post function and the key source are bound first; installing then starts the watcher, which
 * feeds the key procedure. A pending capture takes precedence over push-to-talk.
 */
#include "voice/ptt/ptt_hook.h"

#include <utility>

namespace ptt {

std::intptr_t _pttHook = 0;
PttCallback _pttCallback;
PttCaptureCallback _pttCaptureCallback;
bool _pttDown = false;

namespace {

PttHookBackend backend;
PttPost post;
std::function<std::optional<int>()> keyCodeSource;

void queue(std::function<void()> task) {
    // With no post function bound, the task is dropped, not run in place.
    if (post)
        post(std::move(task));
}

} // namespace

void setPttHookBackend(PttHookBackend newBackend) {
    backend = std::move(newBackend);
}

void setPttPost(PttPost newPost) {
    post = std::move(newPost);
}

void setPttKeyCodeSource(std::function<std::optional<int>()> source) {
    keyCodeSource = std::move(source);
}

std::optional<int> pttKeyCode() {
    return keyCodeSource ? keyCodeSource() : std::nullopt;
}

void installPttHook(PttCallback callback) {
    // Replaced even when the hook is already installed, so a second call only changes the
    // receiver.
    _pttCallback = std::move(callback);
    if (_pttHook == 0 && backend.install)
        _pttHook = backend.install();
}

void removePttHook() {
    if (_pttHook != 0) {
        if (backend.remove)
            backend.remove(_pttHook);
        _pttHook = 0;
    }
    _pttCallback = nullptr;
    _pttCaptureCallback = nullptr;
    // A key still held at removal gets no closing false callback.
    _pttDown = false;
}

void _pttKeyboardProc(keys::KeyTransition transition, int virtualKey) {
    const bool down = transition == keys::KeyTransition::Down;
    const bool up = transition == keys::KeyTransition::Up;

    if (_pttCaptureCallback) {
        // A capture takes the next key-down and nothing else; push-to-talk waits meanwhile.
        if (down) {
            // Emptied before the task is queued, so a second key-down cannot reach the same
            // receiver.
            auto receiver = std::exchange(_pttCaptureCallback, nullptr);
            queue([receiver = std::move(receiver), virtualKey] { receiver(virtualKey); });
        }
        return;
    }

    const auto keyCode = pttKeyCode();
    if (!keyCode || !_pttCallback || virtualKey != *keyCode)
        return;
    // Repeated key-downs of a held key find the flag set and queue nothing.
    if (down && !_pttDown) {
        _pttDown = true;
        queue([callback = _pttCallback] { callback(true); });
    } else if (up && _pttDown) {
        _pttDown = false;
        queue([callback = _pttCallback] { callback(false); });
    }
}

} // namespace ptt
