#include "diagnostics/CrashSamples.h"

#include "preferences/Settings.h"
#include "devtools/CheckRunner.h"
#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/FreezeWatch.h"

namespace CrashSamples {

std::vector<CrashReport> fixtures()
{
    // As this desktop writes them: the distribution and the machine's firmware name, the signal read as the
    // report's exception, and frames of Mivo itself, of Qt and of the C libraries, with C++ names demangled.
    CrashReport crash;
    crash.id = QStringLiteral("c1");
    crash.kind = CrashReport::Kind::crash;
    crash.date = QDateTime::currentDateTimeUtc();
    crash.version = QStringLiteral("1.0");
    crash.build = QStringLiteral("17");
    crash.macOS = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    crash.mac = QStringLiteral("ThinkPad X1 Carbon Gen 9");
    crash.memoryGB = 8;
    CrashReport freeze = crash;
    crash.exception = QStringLiteral("EXC_BAD_ACCESS (SIGSEGV)");
    crash.frames = {QStringLiteral("Mivo  DesktopCapture::stopRecording() + 120"),
                    QStringLiteral("Mivo  AppModel::stopRecording() + 8"),
                    QStringLiteral("libQt6Core.so.6  QCoreApplication::exec() + 153")};
    crash.signature = CrashReport::makeSignature(crash.kind, crash.exception, crash.frames);
    crash.title = CrashReport::makeTitle(std::nullopt, crash.frames);
    freeze.id = QStringLiteral("f1");
    freeze.kind = CrashReport::Kind::freeze;
    freeze.seconds = 7;
    freeze.recovered = true;
    freeze.frames = {QStringLiteral("libc.so.6  pthread_cond_wait + 539"),
                     QStringLiteral("libstdc++.so.6  std::condition_variable::wait(std::unique_lock<std::mutex>&) + 16"),
                     QStringLiteral("Mivo  SearchIndex::Writer::wait() + 40")};
    freeze.signature = CrashReport::makeSignature(freeze.kind, std::nullopt, freeze.frames);
    freeze.title = CrashReport::makeTitle(std::nullopt, freeze.frames);
    return {crash, freeze};
}

QString crashFile()
{
    // The crash handler's form: the symbols arrive mangled; a second thread stands before the crashed one.
    return QStringLiteral(
        R"j({"app_name":"Mivo","app_version":"1.0","build_version":"17","bug_type":"309","bundleID":"example.mivo.mac","incident_id":"ABC"})j"
        "\n"
        R"j({"exception":{"type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},"faultingThread":1,"osVersion":{"train":"Debian GNU/Linux 12 (bookworm)"},)j"
        R"j("usedImages":[{"name":"Mivo"},{"name":"libQt6Core.so.6"}],"threads":[{"frames":[]},{"triggered":true,"frames":[)j"
        R"j({"imageIndex":0,"symbol":"_ZN14DesktopCapture13stopRecordingEv","symbolLocation":120},{"imageIndex":1,"imageOffset":4096}]}]})j");
}

} // namespace CrashSamples

namespace DiagnosticsChecks {

void run()
{
    MIVO_CHECK(Settings().crashReports == CrashReportChoice::ask, "Crash reports are asked about by default");
    // A record that does not decode fails here too: an older record must never lose the user's other settings.
    const auto older = Settings::decode(QByteArrayLiteral("{\"hasCompletedOnboarding\":true}"));
    MIVO_CHECK(older && older->crashReports == CrashReportChoice::ask, "Older settings decode with crash reports asked about");
    const auto report = CrashFiles::parse(CrashSamples::crashFile(), QStringLiteral("example.mivo.mac"),
                                          QDateTime::currentDateTimeUtc());
    MIVO_CHECK(report && report->frames == QStringList({QStringLiteral("Mivo  DesktopCapture::stopRecording() + 120"),
                                                         QStringLiteral("libQt6Core.so.6 + 4096")}),
               "An .ips file reads as its crashed thread");
    MIVO_CHECK(report->title == QLatin1String("DesktopCapture::stopRecording()") &&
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
