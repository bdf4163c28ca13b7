// The application id of one build; compiled once per variant with MIVO_APP_ID set.
#include "base/AppVariant.h"

#ifndef MIVO_APP_ID
#error "MIVO_APP_ID must name the application id"
#endif

const char* const mivoApplicationIdentifier = MIVO_APP_ID;
