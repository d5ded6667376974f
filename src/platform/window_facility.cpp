#include "platform/window_facility.h"

WindowFacility::~WindowFacility() = default;
