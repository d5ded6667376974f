/*
 * Holds the notifier through a QPointer, so notifier() returns null once that object is deleted.
 */
#include "platform/window_facility.h"

WindowFacility::~WindowFacility() = default;

bool WindowFacility::isForeground() const {
    return true;
}

Notifier *WindowFacility::notifier() const {
    return _notifier;
}

void WindowFacility::setNotifier(Notifier *notifier) {
    _notifier = notifier;
}
