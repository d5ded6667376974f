/*
 * Supplies the notifier's destructor and a default useTray that ignores the tray.
 */
#include "platform/notifier.h"

Notifier::~Notifier() = default;

void Notifier::useTray(TrayFacility *) {
}
