#pragma once
#include <QString>
#include <span>

// Every picture the preview run writes, in run order, with its size in pixels (two per point). The run's own
// list of renders follows this table; the catalogue test compares the files of one run with it.
//
// Thread rule: constant data, any thread.
namespace PreviewRenderer {

struct CatalogueEntry {
    const char* name;   // the file is this name with ".png"
    int width = 0;      // pixels; 0 when the view takes its own width
    int height = 0;     // pixels; 0 when the view takes its own height
};

// The pictures of the whole run: the screens, then the genie strip and the crash prompt, then the interface
// foundation's control galleries.
[[nodiscard]] std::span<const CatalogueEntry> catalogueTable();

// Pictures of the table whose views are still being built; the run does not write them yet.
[[nodiscard]] std::span<const char* const> notYetDrawn();

[[nodiscard]] bool isNotYetDrawn(const QString& name);

} // namespace PreviewRenderer
