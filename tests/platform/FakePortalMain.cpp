// mivo_fake_portal: the test double of the desktop's portal as a program of its own, so the real application can
// be driven against it on a test session's bus (scripts/test-session):
//
//     mivo_fake_portal [--name org.freedesktop.portal.Desktop] [--shortcuts bind|cancel|absent]
//                      [--screenshot file|cancel|absent] [--screencast] [--folder DIR]
//                      [--choose FILE ...]     (the file chooser answers these files; repeat for several)
//
// It prints "ready" once it owns the name, and serves until it is stopped. A bound shortcut is pressed with
//     dbus-send --session --dest=NAME /org/freedesktop/portal/desktop org.mivo.test.FakePortal.Activate string:ID
#include "doubles/FakeDesktopPortal.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeDesktopPortal portal;
    QString name = QStringLiteral("org.freedesktop.portal.Desktop");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size() || (i < args.size() && args.at(i) == QLatin1String("--screencast")); ++i) {
        const QString& key = args.at(i);
        if (key == QLatin1String("--screencast")) {
            portal.screenCast = true;
            continue;
        }
        const QString value = args.at(++i);
        if (key == QLatin1String("--name"))
            name = value;
        else if (key == QLatin1String("--choose")) {
            portal.chooser = FakeDesktopPortal::Chooser::choose;
            portal.chosenFiles << QUrl::fromLocalFile(value).toString();
        } else if (key == QLatin1String("--folder"))
            portal.screenshotFolder = value;
        else if (key == QLatin1String("--shortcuts"))
            portal.shortcuts = value == QLatin1String("bind")     ? FakeDesktopPortal::Shortcuts::bind
                               : value == QLatin1String("cancel") ? FakeDesktopPortal::Shortcuts::cancel
                                                                  : FakeDesktopPortal::Shortcuts::absent;
        else if (key == QLatin1String("--screenshot"))
            portal.screenshot = value == QLatin1String("file")     ? FakeDesktopPortal::Screenshot::file
                                : value == QLatin1String("cancel") ? FakeDesktopPortal::Screenshot::cancel
                                                                   : FakeDesktopPortal::Screenshot::absent;
    }
    if (!portal.serve(QStringLiteral("fake-portal"), name)) {
        std::fprintf(stderr, "mivo_fake_portal: could not own %s on the session bus\n", qPrintable(name));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
