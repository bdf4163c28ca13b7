#pragma once
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppLifecycle;

// The application: runs the launch sequence and the event loop.
namespace MivoApp {

int run(int argc, char** argv);
// True when a window system is reachable (X11, Wayland) or Qt was told which platform to use.
bool hasDisplay();

// Launch step 1: the developer tools ("--dev-" arguments). A tool that takes over the launch answers the
// process's exit status; nothing means the launch goes on.
std::optional<int> runDeveloperTools(const QStringList& arguments);
// Launch step 2, "--render-previews [folder]", is the preview renderer's own run (devtools/PreviewRenderer.h).

// The command line ("--help", "--version", unknown options) is read before either step (app/CommandLine.h).

} // namespace MivoApp
