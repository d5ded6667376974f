// Platforms without a global key source: push-to-talk shows as unavailable.

#include "platform/keys/key_watcher.h"

namespace keys {

std::intptr_t installKeyWatcher(KeySink, void *) {
    return 0;
}

void removeKeyWatcher(std::intptr_t) {
}

int keyWatcherDescriptor(std::intptr_t) {
    return -1;
}

bool dispatchKeyEvents(std::intptr_t) {
    return false;
}

} // namespace keys
