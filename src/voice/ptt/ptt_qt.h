#pragma once

// Binds the push-to-talk hook to the key watcher of this build and to the Qt event loop.

namespace ptt {

// From now on installPttHook starts the platform's key watcher, read on the event loop of the
// calling thread, and the hook's tasks are queued on the application's event loop. Call it on
// the user-interface thread once the QCoreApplication exists.
void usePlatformKeyWatcher();

} // namespace ptt
