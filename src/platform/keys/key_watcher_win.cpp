// Windows: the low-level keyboard hook, and the low-level mouse hook for the side buttons.
// Windows calls the procedures on the installing thread while that thread waits in its message
// loop, for every keyboard and mouse event of the session; they read the key or button, tell the
// sink and always pass the event on.

#include "platform/keys/key_watcher.h"
#include "platform/keys/mouse_button.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>

namespace keys {

namespace {

struct WinKeyWatcher {
    KeySink sink = nullptr;
    void *context = nullptr;
    HHOOK keyboard = nullptr;
    HHOOK mouse = nullptr; // none when Windows refused it: keys still work
};

// The procedures have no context argument, so the one watcher the application installs is kept
// here, at the edge of the system.
WinKeyWatcher *installedWatcher = nullptr;

LRESULT CALLBACK lowLevelKeyboardProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HC_ACTION && installedWatcher) {
        const DWORD vkCode = reinterpret_cast<const KBDLLHOOKSTRUCT *>(lParam)->vkCode;
        installedWatcher->sink(installedWatcher->context, transitionOfKeyMessage(wParam),
                               static_cast<int>(vkCode));
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

LRESULT CALLBACK lowLevelMouseProc(int nCode, WPARAM wParam, LPARAM lParam) {
    const KeyTransition transition = transitionOfMouseMessage(wParam);
    if (nCode == HC_ACTION && installedWatcher && transition != KeyTransition::Other) {
        const DWORD mouseData = reinterpret_cast<const MSLLHOOKSTRUCT *>(lParam)->mouseData;
        if (const auto virtualKey = virtualKeyOfXButton(HIWORD(mouseData)))
            installedWatcher->sink(installedWatcher->context, transition, *virtualKey);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

} // namespace

std::intptr_t installKeyWatcher(KeySink sink, void *context) {
    if (!sink || installedWatcher)
        return 0;
    auto watcher = std::make_unique<WinKeyWatcher>();
    watcher->sink = sink;
    watcher->context = context;
    installedWatcher = watcher.get();
    const HMODULE module = GetModuleHandleW(nullptr);
    watcher->keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, lowLevelKeyboardProc, module, 0);
    if (!watcher->keyboard) {
        installedWatcher = nullptr;
        return 0;
    }
    watcher->mouse = SetWindowsHookExW(WH_MOUSE_LL, lowLevelMouseProc, module, 0);
    return reinterpret_cast<std::intptr_t>(watcher.release());
}

void removeKeyWatcher(std::intptr_t handle) {
    if (!handle)
        return;
    std::unique_ptr<WinKeyWatcher> watcher(reinterpret_cast<WinKeyWatcher *>(handle));
    UnhookWindowsHookEx(watcher->keyboard);
    if (watcher->mouse)
        UnhookWindowsHookEx(watcher->mouse);
    if (installedWatcher == watcher.get())
        installedWatcher = nullptr;
}

int keyWatcherDescriptor(std::intptr_t) {
    return -1;
}

bool dispatchKeyEvents(std::intptr_t handle) {
    return handle != 0;
}

} // namespace keys
