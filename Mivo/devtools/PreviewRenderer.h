#pragma once
#include "devtools/CheckRunner.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;

// The preview renderer: draws views from fixtures into PNG files at two pixels per point.
//
// Thread rule: main thread only; every render is drawn and written before it returns.
namespace PreviewRenderer {

enum class ColorScheme { Light, Dark };

// One picture: a QML view (a file of the "Mivo" module) with its initial properties, optionally framed to an
// exact size in points (content centred), drawn in one appearance.
struct Render {
    QString name; // the file is this name with ".png"
    QUrl view;
    QVariantMap properties;
    std::optional<QSizeF> size;
    ColorScheme scheme = ColorScheme::Light;
    // Whatever the properties point at (a fixture model), kept alive until the picture is drawn.
    std::shared_ptr<void> keep;
    // Run right before the picture is drawn, in run order: what this picture changes on a model that earlier
    // pictures drew and later ones draw again (the shared model).
    std::function<void()> before;
    // Run right after it is drawn: puts back a process-wide value `before` changed for this picture alone.
    std::function<void()> after;
};

enum class Outcome { Written, DrawFailed, WriteFailed };

// The address of a view of the developer tools' module ("PreviewSearchPane" -> its file under qrc:/qt/qml/Mivo/Devtools/).
[[nodiscard]] QUrl view(const char* file);

// Draws one render into `folder`, replacing a file of the same name. A view that cannot be made or drawn:
// "Failed to render <name>" on standard error and no file. A file that cannot be written: "Failed to write
// <name>" on standard error; neither is counted as written.
Outcome render(QQmlEngine& engine, const Render& render, const QString& folder);

// A picture with alpha from two opaque drawings of it, over black and over white.
[[nodiscard]] QImage combineAlpha(const QImage& onBlack, const QImage& onWhite);

// The pictures of the catalogue in run order: the order of catalogueTable() (CatalogueTable.h).
[[nodiscard]] std::vector<Render> catalogue();
// Puts `renders` in the table's order (a render the table does not name goes last, in the order given).
void inRunOrder(std::vector<Render>& renders);

struct Summary {
    int written = 0;
    int failed = 0;
};
// Draws every render of `renders` into `folder`.
Summary renderEach(QQmlEngine& engine, const std::vector<Render>& renders, const QString& folder);

// The preview run after the application is up: preview mode on, log muted, folder made, checks (`groups`, the
// registered ones by default), the catalogue, then "Rendered previews to <path>" on standard output.
// A failing check ends the process with status 1 before any picture. A folder that cannot be made: "Failed to
// create the folder <path>" on standard error, nothing checked or drawn, status 1. Returns the exit status.
struct Options {
    std::optional<std::vector<CheckRunner::Group>> groups;
    std::optional<std::vector<Render>> renders;
};
int renderAll(const QString& folder, const Options& options = {});

// The crash prompt's picture, drawn by the crash reports' own code after the genie strip (the application entry
// sets it; a run without it has no "crash-prompt.png").
void setCrashPromptRender(std::function<void(const QString& folder)> render);

// What every still picture is drawn with, set before the application object is made: the offscreen window
// system, the software scene graph (shadows and effects draw the same everywhere) and two pixels per point.
void prepareStillPictures();

// The launch entry for "--render-previews [folder]" (default "./previews"): sets up an offscreen application
// on the software scene graph at scale 2 and runs `renderAll`. Returns the exit status.
int run(int argc, char** argv);
// The folder argument: the word after "--render-previews", or "./previews" when it is the last argument.
[[nodiscard]] QString folderArgument(const QStringList& arguments);
[[nodiscard]] bool wanted(const QStringList& arguments);

} // namespace PreviewRenderer
