// Sends input as a keyboard and a mouse would, through SendInput, one event per argument:
//   kd:N ku:N   key N (a virtual-key code) down, up
//   xd:B xu:B   side button B (1 back, 2 forward) down, up
//   ld lu       left button down, up
//   mv:X,Y      the cursor to X,Y
// Prints "sent T" before each event (T: microseconds) and exits non-zero when Windows took one
// not.

#include "wine_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *event = argv[i];
        INPUT input{};
        if (std::strncmp(event, "mv:", 3) == 0) {
            int x = 0;
            int y = 0;
            if (std::sscanf(event + 3, "%d,%d", &x, &y) != 2 || !SetCursorPos(x, y))
                return 1;
            continue;
        }
        if (std::strncmp(event, "kd:", 3) == 0 || std::strncmp(event, "ku:", 3) == 0) {
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = static_cast<WORD>(std::atoi(event + 3));
            input.ki.dwFlags = event[1] == 'u' ? KEYEVENTF_KEYUP : 0;
        } else if (std::strncmp(event, "xd:", 3) == 0 || std::strncmp(event, "xu:", 3) == 0) {
            input.type = INPUT_MOUSE;
            input.mi.mouseData = static_cast<DWORD>(std::atoi(event + 3));
            input.mi.dwFlags = event[1] == 'u' ? MOUSEEVENTF_XUP : MOUSEEVENTF_XDOWN;
        } else if (std::strcmp(event, "ld") == 0 || std::strcmp(event, "lu") == 0) {
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = event[1] == 'u' ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
        } else {
            std::fprintf(stderr, "send_input: unknown event %s\n", event);
            return 2;
        }
        wine_io::say("sent %lld", wine_io::microseconds());
        if (SendInput(1, &input, sizeof input) != 1)
            return 1;
    }
    return 0;
}
