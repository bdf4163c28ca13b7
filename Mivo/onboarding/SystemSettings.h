#pragma once
// The desktop's settings pages for the application's permissions: one entry point that opens the page where
// the user switches one on. On Linux the page is a panel of GNOME Settings (gnome-control-center), started
// with the panel's name as its one argument (never through a shell); a pane with no such panel, or a desktop
// without GNOME Settings, opens nothing and says so in the log.
//
//     SystemSettings::open(SystemSettings::Pane::microphone);   // gnome-control-center microphone
//
// Thread rule: main thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class SystemSettings {
public:
    enum class Pane { accessibility, contacts, screenRecording, microphone, calendar, notifications };

    // The pane's case name ("screenRecording").
    [[nodiscard]] static QString name(Pane pane);
    // The GNOME Settings panels that show this pane, best first (newer names before older ones); empty when
    // the desktop has none (screen recording: X11 has no such grant, Wayland asks per recording).
    [[nodiscard]] static QStringList panels(Pane pane);
    // The program and arguments that open the pane on this desktop; none when nothing is known.
    struct Command {
        QString program;
        QStringList arguments;
    };
    [[nodiscard]] static std::optional<Command> command(Pane pane);
    // Opens the pane; returns at once and reports nothing (the log says what was started, or that nothing is
    // known for this pane).
    static void open(Pane pane);

    // Tests: what starts a program (QProcess::startDetached when none) and where the settings program and
    // its panels' desktop files are looked for (the PATH and the XDG data folders when none).
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void setLauncher(Launcher launcher);
    static void setSettingsProgram(std::optional<QString> program);
};
