/*
 * Injects input into an X server on one connection and receives it in a focused window on another.
 * Each open() has to succeed before the other methods are called, as they work on the display it
 * stores. The sending calls end with a round trip to the server, so events keep the order of the
 * calls. The window's open() goes step by step, waiting to be mapped and then focused, after which
 * takeKeys() hands out what has arrived.
 */
#include "x_key_client.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <poll.h>

namespace {

// Applies to each wait by itself; FocusedWindow::open() waits twice.
constexpr auto eventLimit = std::chrono::seconds(10);

// Waits for the first event of type on the window, up to the limit.
bool waitForEvent(Display *display, Window window, int type) {
    // One fixed deadline for all rounds, so events of other types that wake the poll do not extend
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + eventLimit;
    while (true) {
        XEvent event;
        // Looks in Xlib's queue before sleeping: an event already read from the socket would not
        // make poll() return.
        if (XCheckTypedWindowEvent(display, window, type, &event))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        XEventsQueued(display, QueuedAfterReading);
    }
}

} // namespace

XTestKeyboard::~XTestKeyboard() {
    if (m_display)
        XCloseDisplay(m_display);
}

bool XTestKeyboard::open(std::string &error) {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        error = "cannot open the display";
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    // On failure the connection stays open, and the destructor closes it.
    if (!XTestQueryExtension(m_display, &event, &errorBase, &major, &minor)) {
        error = "the X server has no XTest extension";
        return false;
    }
    return true;
}

unsigned XTestKeyboard::keycodeOf(unsigned long keysym) const {
    return XKeysymToKeycode(m_display, keysym);
}

void XTestKeyboard::send(unsigned keycode, bool press) {
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is sent without
    // one.
    XTestFakeKeyEvent(m_display, keycode, press ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XTestKeyboard::sendButton(unsigned button, bool press) {
    XTestFakeButtonEvent(m_display, button, press ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XTestKeyboard::movePointer(int x, int y) {
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XSync(m_display, False);
}

FocusedWindow::~FocusedWindow() {
    if (m_display)
        XCloseDisplay(m_display);
}

bool FocusedWindow::open(std::string &error) {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        error = "cannot open the display";
        return false;
    }
    const Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 10, 10, 200, 150, 0, 0, 0);
    // Selected before mapping, or the MapNotify that is waited for next would not be reported.
    XSelectInput(m_display, m_window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask | FocusChangeMask);
    XMapWindow(m_display, m_window);
    if (!waitForEvent(m_display, m_window, MapNotify)) {
        error = "the window was not mapped";
        return false;
    }
    // Only after the window is mapped: X answers a focus request for a window that is not viewable
    // with an error.
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    if (!waitForEvent(m_display, m_window, FocusIn) || !hasFocus()) {
        error = "the window did not get the focus";
        return false;
    }
    return true;
}

bool FocusedWindow::hasFocus() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == m_window;
}

int FocusedWindow::descriptor() const {
    // Events already in Xlib's queue do not make the descriptor readable, so call takeKeys()
    // before polling it.
    return ConnectionNumber(m_display);
}

std::vector<ReceivedKey> FocusedWindow::takeKeys() {
    std::vector<ReceivedKey> keys;
    // XNextEvent would block on an empty queue, hence the check. Events of other types, such as
    // focus changes, are taken out and dropped.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            keys.push_back({event.type == KeyPress, event.xkey.keycode});
        else if (event.type == ButtonPress || event.type == ButtonRelease)
            keys.push_back({event.type == ButtonPress, event.xbutton.button, true});
    }
    return keys;
}
