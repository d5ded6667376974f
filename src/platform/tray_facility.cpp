#include "platform/tray_facility.h"

TrayFacility::~TrayFacility() = default;
