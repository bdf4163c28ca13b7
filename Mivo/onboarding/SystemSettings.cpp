/*
 * Turns a permission pane into a GNOME Settings command line and starts it detached. open() goes
 * through command(), which combines the candidates of panels() with the executable from the
 * override or the PATH; if either is lacking, nothing starts. The launcher and the override sit in
 * function-local statics shared by the process, so what the setters store holds for later calls.
 */
#include "onboarding/SystemSettings.h"

#include "base/LogCategories.h"
#include "onboarding/PermissionGuide.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
SystemSettings::Launcher& launcher()
{
    static SystemSettings::Launcher l;
    return l;
}

// Two levels: an empty outer optional means no override, so the PATH is searched; a filled outer
// one with an empty inner one stands for a desktop without GNOME Settings.
std::optional<std::optional<QString>>& programOverride()
{
    static std::optional<std::optional<QString>> p;
    return p;
}

std::optional<QString> settingsProgram()
{
    if (programOverride())
        return *programOverride();
    const QString found = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

// Whether GNOME Settings installed a desktop file for this panel ("gnome-<panel>-panel.desktop").
bool panelInstalled(const QString& panel)
{
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                   QStringLiteral("gnome-%1-panel.desktop").arg(panel))
                .isEmpty();
}
} // namespace

QString SystemSettings::name(Pane pane)
{
    // There is no default label, so compilers can warn when a new Pane case is left out. open()
    // also hands these texts to PermissionGuide::kindFrom(), so changing one can lose its guide.
    switch (pane) {
    case Pane::accessibility: return QStringLiteral("accessibility");
    case Pane::contacts: return QStringLiteral("contacts");
    case Pane::screenRecording: return QStringLiteral("screenRecording");
    case Pane::microphone: return QStringLiteral("microphone");
    case Pane::calendar: return QStringLiteral("calendar");
    case Pane::notifications: return QStringLiteral("notifications");
    }
    return {};
}

QStringList SystemSettings::panels(Pane pane)
{
    switch (pane) {
    // GNOME 46 renamed "universal-access" to "accessibility".
    case Pane::accessibility: return {QStringLiteral("accessibility"), QStringLiteral("universal-access")};
    // The desktop's calendars and address books come from its online accounts.
    case Pane::contacts:
    case Pane::calendar: return {QStringLiteral("online-accounts")};
    case Pane::microphone: return {QStringLiteral("microphone"), QStringLiteral("sound")};
    case Pane::notifications: return {QStringLiteral("notifications")};
    case Pane::screenRecording: return {};
    }
    return {};
}

std::optional<SystemSettings::Command> SystemSettings::command(Pane pane)
{
    const QStringList candidates = panels(pane);
    const std::optional<QString> program = settingsProgram();
    if (candidates.isEmpty() || !program)
        return std::nullopt;
    // The first panel this GNOME Settings has; the first name when none of them says (older builds ship
    // their panels without desktop files).
    QString panel = candidates.constFirst();
    // Example for the microphone: if only gnome-sound-panel.desktop is found, the loop passes over
    // "microphone" and stops at "sound"; if neither is found, "microphone" stays.
    for (const QString& candidate : candidates) {
        if (panelInstalled(candidate)) {
            panel = candidate;
            break;
        }
    }
    return Command{*program, {panel}};
}

void SystemSettings::open(Pane pane)
{
    // The guide decides by itself whether and where it shows, once the page had its moment to open.
    if (const auto kind = PermissionGuide::kindFrom(name(pane)); kind && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [k = *kind] { PermissionGuide::shared().show(k, false); });
    // The guide is queued before this lookup, so it is asked for even when no command exists; its
    // zero timer fires only once control is back in the event loop, after the launch below.
    const std::optional<Command> c = command(pane);
    if (!c) {
        qCInfo(lcPermissions).noquote()
            << QStringLiteral("no settings page is known for %1 on this desktop — nothing opened").arg(name(pane));
        return;
    }
    const bool started = launcher() ? launcher()(c->program, c->arguments) : QProcess::startDetached(c->program, c->arguments);
    qCInfo(lcPermissions).noquote() << QStringLiteral("opening %1 settings (%2 %3)%4")
                                           .arg(name(pane), QFileInfo(c->program).fileName(), c->arguments.join(QLatin1Char(' ')),
                                                started ? QString() : QStringLiteral(" — it did not start"));
}

void SystemSettings::setLauncher(Launcher l) { launcher() = std::move(l); }

void SystemSettings::setSettingsProgram(std::optional<QString> program)
{
    // The assignment fills the outer optional even when program is empty, so std::nullopt here
    // means no settings program and does not bring the PATH search back.
    programOverride() = std::move(program);
}
