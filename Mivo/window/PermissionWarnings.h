#pragma once
// The quick panel's permission warning: one tinted "Finish setting up" row while an essential permission
// (screen recording, microphone, accessibility) is missing, saying how many of the three are allowed; missing
// calendar or contacts access never raises it. Its action, "finishSetup", shows Home in the main window.
//
// Thread rule: main thread only.
#include "window/WindowCards.h"

#include <vector>

class AppModel;
class Permissions;

// The rows for the panel's warnings list (none without a watcher or with all essential kinds granted).
[[nodiscard]] std::vector<ActionRow> permissionWarningRows(const Permissions* permissions);
// The row's action: leaves an open meeting, goes to Home and brings the main window forward.
void finishSetup(AppModel& model);
