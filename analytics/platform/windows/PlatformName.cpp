/*
 * Supplies the fixed platform value that usage events carry on Windows.
 */
#include "analytics/PlatformName.h"

const char* analyticsPlatformName() { return "windows"; }
