// The focused application of the hook tests, as the foreground game would be: a window that holds
// the focus and reports every key and side button it receives:
//   "focused" once it is the foreground window with the focus, then
//   "key down|up N" (N: the virtual-key code of the message) and "button down|up B".

#include "wine_io.h"

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        wine_io::say("key down %u", static_cast<unsigned>(wParam));
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        wine_io::say("key up %u", static_cast<unsigned>(wParam));
        return 0;
    case WM_XBUTTONDOWN:
        wine_io::say("button down %u", static_cast<unsigned>(GET_XBUTTON_WPARAM(wParam)));
        return TRUE;
    case WM_XBUTTONUP:
        wine_io::say("button up %u", static_cast<unsigned>(GET_XBUTTON_WPARAM(wParam)));
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TavriKeyTarget";
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"key target", WS_POPUP | WS_VISIBLE, 0, 0,
                        640, 480, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    SetForegroundWindow(window);
    SetFocus(window);
    if (GetForegroundWindow() != window || GetFocus() != window)
        return 1;
    wine_io::say("focused");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
