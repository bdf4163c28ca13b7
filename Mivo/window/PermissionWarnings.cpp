/*
 * Derives the quick panel's setup warning from the current permission states and carries out its
 * action by way of the application's navigation and windows.
 */
#include "window/PermissionWarnings.h"

#include "core/AppModel.h"
#include "onboarding/Permissions.h"
#include "ui/Theme.h"

std::vector<ActionRow> permissionWarningRows(const Permissions* permissions)
{
    if (!permissions)
        return {};
    int total = 0, missing = 0;
    for (Permissions::Kind k : Permissions::allKinds) {
        if (!Permissions::isEssential(k))
            continue;
        ++total;
        // Anything other than granted counts as missing, including a permission not yet asked for.
        if (permissions->state(k) != Permissions::State::granted)
            ++missing;
    }
    if (missing == 0)
        return {};
    ActionRow row;
    row.symbol = QStringLiteral("exclamationmark.triangle");
    row.hue = int(Theme::Amber);
    row.title = QStringLiteral("Finish setting up");
    // With three essential kinds and one missing this reads "2 of 3 allowed".
    row.detail = QStringLiteral("%1 of %2 allowed").arg(total - missing).arg(total);
    row.action = QStringLiteral("finishSetup");
    row.tinted = true;
    return {row};
}

void finishSetup(AppModel& model)
{
    // Leaving the meeting and choosing the section are separate steps, as Home may already be the
    // section while a meeting is open.
    if (model.navigation().currentMeeting())
        model.navigation().setCurrentMeeting(nullptr);
    if (model.navigation().section() != AppSection::Home)
        model.navigation().setSection(AppSection::Home);
    model.windows().showMain();
}
