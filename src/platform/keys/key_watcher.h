#pragma once

// The global key watcher: every key-down and key-up of the user's session, whichever application
// has the keyboard focus, reported with its Windows virtual-key code. The watcher only listens:
// every key still reaches the focused application. One implementation per platform
// (key_watcher_win.cpp, key_watcher_x11.cpp, key_watcher_none.cpp), chosen by the build.
//
// All functions and the sink run on the thread that installed the watcher.

#include "platform/keys/key_transition.h"

#include <cstdint>

namespace keys {

// Told about each key event, with the context given at installation. It must not remove the
// watcher that calls it.
using KeySink = void (*)(void *context, KeyTransition transition, int virtualKey);

// Starts watching; returns the watcher's handle, or 0 when this session offers no global key
// events (no hook, no display, no input extension). A later call may try again.
std::intptr_t installKeyWatcher(KeySink sink, void *context);

// Stops the watcher and releases what it holds; nothing for 0.
void removeKeyWatcher(std::intptr_t handle);

// The descriptor that turns readable when key events wait for dispatchKeyEvents, or -1 when the
// thread's own message loop delivers them to the sink (Windows).
int keyWatcherDescriptor(std::intptr_t handle);

// Hands every key event already received to the sink, without blocking. Returns false once the
// watcher can deliver nothing more (its connection is gone); its descriptor should then be
// ignored until the watcher is removed.
bool dispatchKeyEvents(std::intptr_t handle);

} // namespace keys
