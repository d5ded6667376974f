// Windows: the low-level keyboard hook. Windows calls the procedure on the installing thread while
// that thread waits in its message loop, for every keyboard event of the session; the procedure
// reads the virtual-key code, tells the sink and always passes the event on.

#include "platform/keys/key_watcher.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace keys {

namespace {

// The procedure has no context argument, so the one hook the application installs keeps its
// sink here, at the edge of the system.
KeySink hookSink = nullptr;
void *hookContext = nullptr;

LRESULT CALLBACK lowLevelKeyboardProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HC_ACTION && hookSink) {
        const DWORD vkCode = reinterpret_cast<const KBDLLHOOKSTRUCT *>(lParam)->vkCode;
        hookSink(hookContext, transitionOfKeyMessage(wParam), static_cast<int>(vkCode));
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

} // namespace

std::intptr_t installKeyWatcher(KeySink sink, void *context) {
    if (!sink)
        return 0;
    hookSink = sink;
    hookContext = context;
    HHOOK hook =
        SetWindowsHookExW(WH_KEYBOARD_LL, lowLevelKeyboardProc, GetModuleHandleW(nullptr), 0);
    if (!hook) {
        hookSink = nullptr;
        hookContext = nullptr;
    }
    return reinterpret_cast<std::intptr_t>(hook);
}

void removeKeyWatcher(std::intptr_t handle) {
    if (!handle)
        return;
    UnhookWindowsHookEx(reinterpret_cast<HHOOK>(handle));
    hookSink = nullptr;
    hookContext = nullptr;
}

int keyWatcherDescriptor(std::intptr_t) {
    return -1;
}

bool dispatchKeyEvents(std::intptr_t handle) {
    return handle != 0;
}

} // namespace keys
