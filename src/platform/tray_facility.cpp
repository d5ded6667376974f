/*
 * Default for trays without messages: showMessage() reports false at once.
 */
#include "platform/tray_facility.h"

TrayFacility::~TrayFacility() = default;

QCoro::Task<bool> TrayFacility::showMessage(QString, QString) {
    co_return false;
}
