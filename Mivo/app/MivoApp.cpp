#include "app/MivoApp.h"

#include "app/CommandLine.h"

#include "core/AppDelegate.h"
#include "core/AppLifecycle.h"
#include "core/AppModel.h"
#include "core/AppModelLifecycle.h"
#include "base/AppFolders.h"
#include "base/AppVariant.h"
#include "base/LaunchClock.h"
#include "base/Log.h"
#include "base/LogCategories.h"
#include "base/LogMessages.h"
#include "core/SingleInstance.h"
#include "devtools/CalendarDuplicateChecks.h"
#include "devtools/PlayerTool.h"
#include "devtools/PreviewRenderer.h"
#include "diagnostics/CrashHandler.h"
#include "diagnostics/CrashPrompt.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/CrashSamples.h"
#include "devtools/SpeakerChecks.h"
#include "diagnostics/DevTools.h"
#include "diagnostics/LabVoice.h"
#include "library/Migration.h"
#include "platform/DesktopEntry.h"
#include "platform/FontWarmUp.h"
#include "platform/OpenGLRenderer.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "transcription/TranscriptRedo.h"
#include "window/MenuBarController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QQuickWindow>
#include <cstdio>
#include <cstring>

namespace MivoApp {

namespace {
void say(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// The crash and freeze reporting of the application: the choice is the model's setting (so it is stored), and
// the prompt waits while a take is recorded.
std::unique_ptr<CrashReporting> crashReportingFor(AppModel& model)
{
    CrashReporting::Hooks h;
    QPointer<AppModel> m(&model);
    h.choice = [m] { return m ? m->settings().crashReports : CrashReportChoice::ask; };
    h.setChoice = [m](CrashReportChoice choice) {
        if (!m)
            return;
        Settings s = m->settings();
        s.crashReports = choice;
        m->setSettings(s);
    };
    h.mayAsk = [m] { return m && !m->capture().state().isBusy(); };
    h.active = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    return std::make_unique<CrashReporting>(std::move(h));
}

// Applied later in the launch (after the model started), so step 1 leaves them alone.
const QStringList lateDeveloperArguments{QStringLiteral("--dev-freeze"), QStringLiteral("--dev-onboarding-step")};
// The desktop entry and icon for the user, so that windows, the tray item and notifications carry the
// product's name and icon (written when missing or changed; an installed copy has its own and writes none).
void installDesktopEntry()
{
    QFile icon(QStringLiteral(":/qt/qml/Mivo/Window/mivo.svg"));
    DesktopEntry::Entry entry = DesktopEntry::application();
    if (icon.open(QIODevice::ReadOnly))
        entry.iconSvg = icon.readAll();
    DesktopEntry::install(entry, AppFolders::systemApplicationFolders());
}

// With only a software OpenGL (a virtual display, a machine without a GPU driver), Qt Quick's software renderer
// draws the first frame in a fraction of the time and holds far less memory; the views use nothing it cannot
// draw (the preview renderer draws them with it too). A renderer the user chose (QT_QUICK_BACKEND, or the RHI
// back end) is left alone.
void chooseSceneGraphRenderer()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    const QString renderer = OpenGLRenderer::name();
    if (!OpenGLRenderer::isSoftware(renderer))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcLaunch).noquote() << QStringLiteral("OpenGL is software only (%1); drawing with Qt Quick's software renderer "
                                                 "(set QT_QUICK_BACKEND to choose another)")
                                      .arg(renderer.isEmpty() ? QStringLiteral("no OpenGL context") : renderer);
}
} // namespace

// Step 1. Each developer tool adds one call here, before the check for tools this build does not have.
std::optional<int> runDeveloperTools(const QStringList& arguments)
{
    if (PlayerTool::wanted(arguments))
        return PlayerTool::run(arguments);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(QLatin1String("--dev-")) || lateDeveloperArguments.contains(argument))
            continue;
        say(QStringLiteral("Mivo: the developer tool \"%1\" is not part of this build; starting normally.").arg(argument));
    }
    return std::nullopt;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int run(int argc, char** argv)
{
    // The command line first: "--help", "--version" and an unknown option answer in the terminal and end here,
    // before anything of the application starts (no application object, no log, no crash folder, no settings).
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const QString program = arguments.isEmpty() ? AppVariant::name() : QFileInfo(arguments.first()).fileName();
        const CommandLine::Reading reading = CommandLine::read(arguments);
        switch (reading.answer) {
        case CommandLine::Answer::help:
            std::fputs(CommandLine::helpText(program).toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Answer::version:
            std::fputs(CommandLine::versionText().toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Answer::unknownOption:
            std::fputs(CommandLine::unknownOptionText(program, reading.option).toLocal8Bit().constData(), stderr);
            return CommandLine::usageStatus;
        case CommandLine::Answer::launch: break;
        }
    }

    // Then, so that every Qt and QML message of this process, the developer tools' included, reaches the log.
    LaunchClock::start();
    LogMessages::install();
    // Crashes from here on leave a report, the developer tools' included; a preview run's never reach the user's
    // crash reports.
    bool previewRun = false;
    for (int i = 1; i < argc; ++i)
        previewRun = previewRun || std::strcmp(argv[i], "--render-previews") == 0;
    if (!previewRun)
        CrashHandler::install();
    // Every redo of a stored take, the developer tools' included, takes the call's echo out of a microphone that
    // was stored as captured.
    TranscriptRedo::standardEcho() = TranscriptRedo::removerEcho();

    // Step 1: developer command-line tools ("--dev-…") run instead of the application and end the process
    // themselves.
    if (DevTools::handle(argc, argv))
        return 0;

    // Step 2: "--render-previews [folder]" runs the self-checks, draws the preview catalogue and ends the process,
    // in place of the regular start-up.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--render-previews") == 0) {
            DiagnosticsChecks::registerGroup();
            SpeakerChecks::registerGroup();
            CalendarDuplicateChecks::registerGroup();
            PreviewRenderer::setCrashPromptRender(&CrashPrompt::renderPreview);
            return PreviewRenderer::run(argc, argv);
        }

    if (!hasDisplay()) {
        std::fprintf(stderr, "Mivo needs a graphical session: no X11 or Wayland display was found (DISPLAY and "
                             "WAYLAND_DISPLAY are unset). Start it from a desktop session, or set "
                             "QT_QPA_PLATFORM=offscreen to run without one.\n");
        return 1;
    }
    // The font configuration loads beside the application object, the settings and the services, so the main
    // window's first text finds it read.
    FontWarmUp::start();
    QGuiApplication app(argc, argv);
    // The image reader's allocation limit holds for every decode in the process, so it is set here once: above
    // the largest picture a loader accepts (people photos, 4096 px a side); each loader checks its own sizes.
    QImageReader::setAllocationLimit(128); // megabytes
    QGuiApplication::setApplicationName(AppVariant::name());
    QGuiApplication::setApplicationDisplayName(AppVariant::name());
    QGuiApplication::setOrganizationDomain(QStringLiteral("example.mivo"));
    QGuiApplication::setDesktopFileName(AppVariant::bundleIdentifier());
    const QStringList arguments = QCoreApplication::arguments();
    LaunchClock::mark(QStringLiteral("application object"));

    if (auto status = runDeveloperTools(arguments))
        return *status;
    // The settings and the first frame need the desktop's light or dark preference: ask now, so the answer
    // comes while the steps below run instead of holding up the first reading.
    SystemAppearance::prefetch();

    // One Mivo per build: a second launch brings the running one forward and ends.
    SingleInstance instance({AppVariant::bundleIdentifier(), {}, 5000});
    if (instance.claim() == SingleInstance::Role::secondary) {
        if (instance.handOver()) {
            say(QStringLiteral("Mivo is already running; it was asked to show its main window."));
            return 0;
        }
        say(QStringLiteral("Mivo: another Mivo holds %1 on D-Bus but did not answer; not starting a second one.")
                .arg(AppVariant::bundleIdentifier()));
        return 1;
    }

    LaunchClock::mark(QStringLiteral("single-instance check"));
    // The former product's data moves once, before the settings, the library or the log are first touched here.
    Migration::install();
    Migration::runOnce();
    if (const auto notice = Migration::pendingNotice())
        say(QStringLiteral("Mivo: ") + *notice);

    LaunchClock::mark(QStringLiteral("migration"));
    chooseSceneGraphRenderer();
    LaunchClock::mark(QStringLiteral("scene-graph renderer chosen"));
    installDesktopEntry();
    LaunchClock::mark(QStringLiteral("desktop entry"));

    // The main window's QML is read on the engine's loader thread while the services and the model are built.
    auto reading = std::make_shared<MainWindowReading>();
    LaunchClock::mark(QStringLiteral("main window reading"));
    auto lifecycle = std::make_unique<AppModelLifecycle>();
    AppModel& appModel = lifecycle->model();
    LaunchClock::mark(QStringLiteral("services and model built"));
    appModel.setDiagnostics(crashReportingFor(appModel));
    AppDelegate::Options options;
    options.arguments = arguments;
    options.owner = AppVariant::isOwner();
    options.reading = std::move(reading);
    options.mainWindowProperties.insert(QStringLiteral("appModel"), QVariant::fromValue<QObject*>(&appModel));
    // The tray item lives from the launch to the end of the event loop; it asks the delegate to quit.
    auto menuBar = std::make_shared<std::unique_ptr<MenuBarController>>();
    auto delegateSlot = std::make_shared<AppDelegate*>(nullptr);
    LaunchHooks hooks = LaunchHooks::standard();
    hooks.listenLabVoice = [] { LabVoice::listen(); };
    hooks.applyOnboardingStep = [&appModel](const QString& step) { return appModel.firstRun()->replayFrom(step); };
    hooks.showPermissionGuideDemo = [](const QString& kind) { PermissionGuide::shared().showDemo(kind); };
    hooks.createMenuBarItem = [menuBar, delegateSlot, &appModel] {
        *menuBar = std::make_unique<MenuBarController>(appModel, [delegateSlot] {
            if (*delegateSlot)
                (*delegateSlot)->requestQuit(QStringLiteral("menu-bar panel"));
        });
        return (*menuBar)->start();
    };
    hooks.menuBarItemShown = [menuBar] { return *menuBar && (*menuBar)->trayShown(); };
    AppDelegate delegate(std::move(lifecycle), std::move(hooks), options);
    *delegateSlot = &delegate;
    instance.onActivate = [&delegate] { delegate.reopen(); };
    delegate.didFinishLaunching();
    LaunchClock::mark(QStringLiteral("launch finished; event loop starts"));
    const int status = app.exec();
    menuBar->reset();
    *delegateSlot = nullptr;
    // The settings the quit path changed are on disk before the process ends (and their failure in the log).
    UserDefaults::standard().sync();
    return status;
}

} // namespace MivoApp
