#include "diagnostics/CrashSamples.h"

#include "preferences/Settings.h"
#include "devtools/CheckRunner.h"
#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/FreezeWatch.h"

namespace CrashSamples {

std::vector<CrashReport> fixtures()
{
    CrashReport crash;
    crash.id = QStringLiteral("c1");
    crash.kind = CrashReport::Kind::crash;
    crash.date = QDateTime::currentDateTimeUtc();
    crash.version = QStringLiteral("1.0");
    crash.build = QStringLiteral("17");
    crash.macOS = QStringLiteral("macOS 15.6");
    crash.mac = QStringLiteral("MacBookAir10,1");
    crash.memoryGB = 8;
    CrashReport freeze = crash;
    crash.exception = QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)");
    crash.frames = {QStringLiteral("Mivo  AppModel.finishRecording() + 120"), QStringLiteral("Mivo  AppModel.stop() + 8"),
                    QStringLiteral("AppKit  -[NSApplication run] + 368")};
    crash.signature = CrashReport::makeSignature(crash.kind, crash.exception, crash.frames);
    crash.title = CrashReport::makeTitle(std::nullopt, crash.frames);
    freeze.id = QStringLiteral("f1");
    freeze.kind = CrashReport::Kind::freeze;
    freeze.seconds = 7;
    freeze.recovered = true;
    freeze.frames = {QStringLiteral("libsystem_kernel.dylib  __semwait_signal + 8"),
                     QStringLiteral("Mivo  SearchIndex.build() + 40")};
    freeze.signature = CrashReport::makeSignature(freeze.kind, std::nullopt, freeze.frames);
    freeze.title = CrashReport::makeTitle(std::nullopt, freeze.frames);
    return {crash, freeze};
}

QString crashFile()
{
    return QStringLiteral(
        R"j({"app_name":"Mivo","app_version":"1.0","build_version":"17","bug_type":"309","bundleID":"example.mivo.mac","incident_id":"ABC"})j"
        "\n"
        R"j({"exception":{"type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},"faultingThread":1,"osVersion":{"train":"macOS 15.6"},)j"
        R"j("usedImages":[{"name":"Mivo"},{"name":"AppKit"}],"threads":[{"frames":[]},{"triggered":true,"frames":[)j"
        R"j({"imageIndex":0,"symbol":"AppModel.finishRecording()","symbolLocation":120},{"imageIndex":1,"imageOffset":4096}]}]})j");
}

} // namespace CrashSamples

namespace DiagnosticsChecks {

void run()
{
    MIVO_CHECK(Settings().crashReports == CrashReportChoice::ask, "Crash reports are asked about by default");
    if (const auto older = Settings::decode(QByteArrayLiteral("{\"hasCompletedOnboarding\":true}")))
        MIVO_CHECK(older->crashReports == CrashReportChoice::ask, "Older settings decode with crash reports asked about");
    const auto report = CrashFiles::parse(CrashSamples::crashFile(), QStringLiteral("example.mivo.mac"),
                                          QDateTime::currentDateTimeUtc());
    MIVO_CHECK(report && report->frames == QStringList({QStringLiteral("Mivo  AppModel.finishRecording() + 120"),
                                                         QStringLiteral("AppKit + 4096")}),
               "An .ips file reads as its crashed thread");
    MIVO_CHECK(report->title == QLatin1String("AppModel.finishRecording()") &&
                   report->exception == QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)") && report->build == QLatin1String("17"),
               "A crash is titled by Mivo's own frame");
    MIVO_CHECK(!CrashFiles::parse(CrashSamples::crashFile(), QStringLiteral("example.mivo.mac.owner"),
                                  QDateTime::currentDateTimeUtc()),
               "Another Mivo's crash isn't this one's");
    MIVO_CHECK(CrashReport::makeSignature(CrashReport::Kind::crash, QStringLiteral("E"),
                                      {QStringLiteral("Mivo  a() + 1"), QStringLiteral("Mivo  b() + 2")}) ==
                   CrashReport::makeSignature(CrashReport::Kind::crash, QStringLiteral("E"),
                                          {QStringLiteral("Mivo  a() + 99"), QStringLiteral("Mivo  b() + 7")}),
               "Offsets don't split a group");
    MIVO_CHECK(CrashReport::scrub(QStringLiteral("open /Users/anyone/Documents/x"), 300) ==
                   QStringLiteral("open /Users/…/Documents/x"),
               "Home folders are scrubbed");
    MIVO_CHECK(FreezeWatch::tidy(QStringLiteral("closure #1 in static Mivo.DevTools.(crashCheck in _1E18AB)(send: "
                                                "Swift.Optional<Foundation.URL>) -> ()")) ==
                   QStringLiteral("closure #1 in static DevTools.crashCheck(send: Optional<URL>) -> ()"),
               "Freeze names read like macOS's");
    MIVO_CHECK(CrashPromptText::title(CrashSamples::fixtures()) == QStringLiteral("Mivo quit unexpectedly or froze 2 times"),
               "The question counts both");
    MIVO_CHECK(FreezeWatch::isIdle({QStringLiteral("libsystem_kernel.dylib  mach_msg2_trap + 8"),
                                    QStringLiteral("libsystem_kernel.dylib  mach_msg + 24"),
                                    QStringLiteral("CoreFoundation  __CFRunLoopServiceMachPort + 160"),
                                    QStringLiteral("CoreFoundation  __CFRunLoopRun + 1188")}) &&
                   !FreezeWatch::isIdle({QStringLiteral("libsystem_kernel.dylib  __semwait_signal + 8"),
                                         QStringLiteral("Mivo  SearchIndex.build() + 40")}),
               "A main thread waiting for events is not a freeze");
}

void registerGroup() { CheckRunner::addGroup({102, QStringLiteral("crash and freeze reports"), &run}); }

} // namespace DiagnosticsChecks
