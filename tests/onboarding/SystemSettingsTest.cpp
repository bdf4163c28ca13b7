// The desktop settings pages: which GNOME Settings panel each pane opens, and that nothing starts where none is
// known. The program is started with the panel as its one argument, never through a shell.
#include "onboarding/SystemSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using Pane = SystemSettings::Pane;

// Builds a pretend desktop out of process-wide state: two environment variables, the settings
// program and the launcher. The destructor puts that state back, so only one Desktop should live
// at a time; a second one would save the first one's directories as the previous ones.
struct Desktop {
    QTemporaryDir data;
    // Both variables are read by member initializers, which run before the constructor body
    // overwrites them.
    QByteArray previousHome = qgetenv("XDG_DATA_HOME");
    QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
    std::vector<QStringList> started;

    // A desktop whose GNOME Settings installed the desktop files of these panels.
    explicit Desktop(const QStringList& installedPanels, bool hasProgram = true)
    {
        QDir().mkpath(data.filePath(QStringLiteral("applications")));
        for (const QString& panel : installedPanels) {
            QFile f(data.filePath(QStringLiteral("applications/gnome-%1-panel.desktop").arg(panel)));
            // A fatal gtest assertion returns from its function and can't be used in a
            // constructor, so a failed open is only recorded here.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\nType=Application\n");
        }
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        // Nothing creates this directory, so panels installed on the machine that runs the tests
        // can't be found through the system directories.
        qputenv("XDG_DATA_DIRS", data.filePath(QStringLiteral("none")).toLocal8Bit());
        SystemSettings::setSettingsProgram(hasProgram ? std::optional<QString>(QStringLiteral("/usr/bin/gnome-control-center"))
                                                      : std::optional<QString>());
        // The launcher holds a pointer to this object, so it must be replaced before the object
        // dies. It stores program and arguments as one list and reports success without running
        // anything.
        SystemSettings::setLauncher([this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
            return true;
        });
    }
    ~Desktop()
    {
        SystemSettings::setLauncher({});
        SystemSettings::setSettingsProgram(std::nullopt);
        qputenv("XDG_DATA_HOME", previousHome);
        qputenv("XDG_DATA_DIRS", previousDirs);
    }
};
} // namespace

TEST(SystemSettings, EachPaneOpensTheFirstPanelThisDesktopHas)
{
    struct Case {
        const char* what;
        QStringList installed;
        Pane pane;
        QStringList expected; // empty: nothing starts
    };
    const QString program = QStringLiteral("/usr/bin/gnome-control-center");
    // A row with several installed panels shows the order of preference: microphone wins over
    // sound, and sound is taken only when the microphone file is absent. With no file at all the
    // first name is still opened.
    const Case cases[] = {
        {"newer accessibility panel", {"accessibility", "universal-access"}, Pane::accessibility, {program, "accessibility"}},
        {"older accessibility panel", {"universal-access"}, Pane::accessibility, {program, "universal-access"}},
        {"no desktop files: the first name", {}, Pane::accessibility, {program, "accessibility"}},
        {"microphone without its own panel", {"sound"}, Pane::microphone, {program, "sound"}},
        {"microphone panel", {"microphone", "sound"}, Pane::microphone, {program, "microphone"}},
        {"calendars come from online accounts", {"online-accounts"}, Pane::calendar, {program, "online-accounts"}},
        {"address books too", {}, Pane::contacts, {program, "online-accounts"}},
        {"notifications", {"notifications"}, Pane::notifications, {program, "notifications"}},
        {"no screen-recording panel exists", {"privacy"}, Pane::screenRecording, {}},
    };
    for (const Case& c : cases) {
        // A new desktop per row, destroyed at the end of the pass, so neither the files nor the
        // recorded starts of one row reach the next.
        Desktop desktop(c.installed);
        SystemSettings::open(c.pane);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(desktop.started.empty()) << c.what;
        } else {
            // Fatal, because the next line reads element 0.
            ASSERT_EQ(desktop.started.size(), 1u) << c.what;
            EXPECT_EQ(desktop.started[0], c.expected) << c.what;
        }
    }
}

TEST(SystemSettings, WithoutGnomeSettingsNothingStarts)
{
    // The microphone panel's file is installed, so for that pane only the missing program can be
    // what prevents the start.
    Desktop desktop({QStringLiteral("microphone")}, false);
    for (Pane p : {Pane::accessibility, Pane::microphone, Pane::notifications})
        SystemSettings::open(p);
    EXPECT_TRUE(desktop.started.empty());
    EXPECT_FALSE(SystemSettings::command(Pane::microphone));
}
