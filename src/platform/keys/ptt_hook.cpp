#include "platform/keys/ptt_hook.h"

#include <utility>

namespace keys {

PttHook::PttHook(Backend backend, Post post)
    : _backend(std::move(backend)), _post(std::move(post)) {
}

PttHook::~PttHook() {
    removePttHook();
}

void PttHook::queue(std::function<void()> task) const {
    if (_post)
        _post(std::move(task));
}

void PttHook::installPttHook(PttCallback callback) {
    _pttCallback = std::move(callback);
    if (_pttHook == 0 && _backend.install)
        _pttHook = _backend.install(*this);
}

void PttHook::removePttHook() {
    if (_pttHook != 0) {
        if (_backend.remove)
            _backend.remove(_pttHook);
        _pttHook = 0;
    }
    _pttCallback = nullptr;
    _pttCaptureCallback = nullptr;
    _pttDown = false;
}

void PttHook::sink(void *hook, KeyTransition transition, int virtualKey) {
    static_cast<PttHook *>(hook)->_pttKeyboardProc(transition, virtualKey);
}

void PttHook::_pttKeyboardProc(KeyTransition transition, int virtualKey) {
    const bool down = transition == KeyTransition::Down;
    const bool up = transition == KeyTransition::Up;

    if (_pttCaptureCallback) {
        // A capture takes the next key-down and nothing else; push-to-talk waits meanwhile.
        if (down) {
            auto receiver = std::exchange(_pttCaptureCallback, nullptr);
            queue([receiver = std::move(receiver), virtualKey] { receiver(virtualKey); });
        }
        return;
    }

    const auto keyCode = pttKeyCode();
    if (!keyCode || !_pttCallback || virtualKey != *keyCode)
        return;
    if (down && !_pttDown) {
        _pttDown = true;
        queue([callback = _pttCallback] { callback(true); });
    } else if (up && _pttDown) {
        _pttDown = false;
        queue([callback = _pttCallback] { callback(false); });
    }
}

} // namespace keys
