#include "core/entry/MivoApp.h"

#include "core/AppDelegate.h"
#include "core/AppLifecycle.h"
#include "core/AppModel.h"
#include "core/AppModelLifecycle.h"
#include "core/base/AppVariant.h"
#include "core/base/Log.h"
#include "core/base/LogMessages.h"
#include "core/SingleInstance.h"
#include "devtools/PreviewRenderer.h"
#include "diagnostics/CrashHandler.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/CrashSamples.h"
#include "diagnostics/DevTools.h"
#include "diagnostics/LabVoice.h"
#include "library/Migration.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

namespace MivoApp {

namespace {
void say(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// Applied later in the launch (after the model started), so step 1 leaves them alone.
const QStringList lateDeveloperArguments{QStringLiteral("--dev-freeze"), QStringLiteral("--dev-onboarding-step")};
} // namespace

// Step 1. Each developer tool adds one call here, before the check for tools this build does not have.
std::optional<int> runDeveloperTools(const QStringList& arguments)
{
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
    // First of all, so that every Qt and QML message of this process, the developer tools' included, reaches
    // the log.
    LogMessages::install();
    // Crashes from here on leave a report, the developer tools' included.
    CrashHandler::install();

    // Step 1: developer command-line tools ("--dev-…") run instead of the application and end the process
    // themselves.
    if (DevTools::handle(argc, argv))
        return 0;

    // Step 2: "--render-previews [folder]" runs the self-checks, draws the preview catalogue and ends the process,
    // in place of the regular start-up.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--render-previews") == 0) {
            DiagnosticsChecks::registerGroup();
            return PreviewRenderer::run(argc, argv);
        }

    if (!hasDisplay()) {
        std::fprintf(stderr, "Mivo needs a graphical session: no X11 or Wayland display was found (DISPLAY and "
                             "WAYLAND_DISPLAY are unset). Start it from a desktop session, or set "
                             "QT_QPA_PLATFORM=offscreen to run without one.\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(AppVariant::name());
    QGuiApplication::setApplicationDisplayName(AppVariant::name());
    QGuiApplication::setOrganizationDomain(QStringLiteral("example.mivo"));
    QGuiApplication::setDesktopFileName(AppVariant::bundleIdentifier());
    const QStringList arguments = QCoreApplication::arguments();

    if (auto status = runDeveloperTools(arguments))
        return *status;

    // One Mivo per build: a second launch brings the running one forward and ends.
    SingleInstance instance({AppVariant::bundleIdentifier(), {}, 5000});
    if (instance.claim() == SingleInstance::Role::secondary) {
        if (instance.handOver()) {
            say(QStringLiteral("Mivo is already running; its main window was brought forward."));
            return 0;
        }
        say(QStringLiteral("Mivo: another Mivo holds %1 on D-Bus but did not answer; not starting a second one.")
                .arg(AppVariant::bundleIdentifier()));
        return 1;
    }

    // The former product's data moves once, before the settings, the library or the log are first touched here.
    Migration::install();
    Migration::runOnce();
    if (const auto notice = Migration::pendingNotice())
        say(QStringLiteral("Mivo: ") + *notice);

    auto lifecycle = std::make_unique<AppModelLifecycle>();
    lifecycle->model().setDiagnostics(CrashReporting::forModel(lifecycle->model()));
    std::unique_ptr<AppLifecycle> model = std::move(lifecycle);
    AppDelegate::Options options;
    options.arguments = arguments;
    options.owner = AppVariant::isOwner();
    LaunchHooks hooks = LaunchHooks::standard();
    hooks.listenLabVoice = [] { LabVoice::listen(); };
    AppDelegate delegate(std::move(model), std::move(hooks), options);
    instance.onActivate = [&delegate] { delegate.reopen(); };
    delegate.didFinishLaunching();
    return app.exec();
}

} // namespace MivoApp
