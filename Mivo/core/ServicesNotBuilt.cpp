#include "core/ServicesNotBuilt.h"

#include "base/Log.h"
#include "base/MivoError.h"

void ServicesNotBuilt::log(const QString& what)
{
    Log::write(what + QStringLiteral(": not built in this version — nothing happens"));
}

void CaptureNotBuilt::startRecording(Meeting*, bool, bool) { ServicesNotBuilt::log(QStringLiteral("record: start")); }
void CaptureNotBuilt::stopRecording() { ServicesNotBuilt::log(QStringLiteral("record: stop")); }

void CallDetectionNotBuilt::start() { ServicesNotBuilt::log(QStringLiteral("calls: detection")); }

void PermissionsNotBuilt::start() { ServicesNotBuilt::log(QStringLiteral("permissions: watch")); }

void SearchNotBuilt::refresh(const std::optional<QString>&, bool, bool)
{
    ServicesNotBuilt::log(QStringLiteral("search: index"));
}

QString GoogleNotBuilt::clientIdentifier() const { return QStringLiteral("REPLACE_ME.apps.googleusercontent.com"); }
void GoogleNotBuilt::restore(std::function<void(const GoogleAuthResult&)> done)
{
    done(GoogleAuthResult{std::nullopt, std::make_exception_ptr(MivoError(QStringLiteral("Not signed in."))), false});
}
void GoogleNotBuilt::signIn(std::function<void(const GoogleAuthResult&)> done)
{
    ServicesNotBuilt::log(QStringLiteral("google: sign-in"));
    done(GoogleAuthResult{std::nullopt,
                          std::make_exception_ptr(MivoError(QStringLiteral("Google sign-in is not available in this build."))),
                          false});
}

void CalendarNotBuilt::startCalendar() { ServicesNotBuilt::log(QStringLiteral("calendar: loops")); }
void CalendarNotBuilt::createMeeting(MeetingSource) { ServicesNotBuilt::log(QStringLiteral("meet: new meeting")); }
void CalendarNotBuilt::openFindTime() { ServicesNotBuilt::log(QStringLiteral("scheduler: find a time")); }

void MediaNotBuilt::captureScreenshot(Meeting*, std::function<void(const QString&)> done)
{
    ServicesNotBuilt::log(QStringLiteral("screenshot: capture"));
    done(QStringLiteral("Screenshots are not available in this build."));
}

void DiagnosticsNotBuilt::startCrashReports() { ServicesNotBuilt::log(QStringLiteral("crash reports: reporting")); }
