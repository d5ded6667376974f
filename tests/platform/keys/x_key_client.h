#pragma once

// X clients that play the other side of a key watcher test: a keyboard (and mouse) that types
// through the XTest extension, and an application whose window holds the input focus and records
// the keys it receives. Each has a connection of its own to the display named by DISPLAY.

#include <string>
#include <vector>

struct _XDisplay;

// Types keys as a physical keyboard would: through the server's XTest device.
class XTestKeyboard {
public:
    XTestKeyboard() = default;
    XTestKeyboard(const XTestKeyboard &) = delete;
    XTestKeyboard &operator=(const XTestKeyboard &) = delete;
    ~XTestKeyboard();

    bool open(std::string &error);
    // The key that produces keysym in the server's keymap, 0 when none does.
    unsigned keycodeOf(unsigned long keysym) const;
    // Presses or releases a key; returns once the server has processed it.
    void send(unsigned keycode, bool press);
    // Presses or releases a pointer button, and moves the pointer, the same way.
    void sendButton(unsigned button, bool press);
    void movePointer(int x, int y);

private:
    _XDisplay *m_display = nullptr;
};

struct ReceivedKey {
    bool press;
    unsigned keycode; // the button number for a pointer button
    bool button = false;
};

// A mapped top-level window that holds the input focus, as the foreground game would.
class FocusedWindow {
public:
    FocusedWindow() = default;
    FocusedWindow(const FocusedWindow &) = delete;
    FocusedWindow &operator=(const FocusedWindow &) = delete;
    ~FocusedWindow();

    // Creates and maps the window and returns once it has received the focus.
    bool open(std::string &error);
    // Still the focus window of the display.
    bool hasFocus() const;
    // The connection's descriptor, readable when events wait.
    int descriptor() const;
    // Key and pointer button events received since the last call, read without blocking.
    std::vector<ReceivedKey> takeKeys();

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_window = 0;
};
