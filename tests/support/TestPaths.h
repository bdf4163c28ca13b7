#pragma once
#include <QString>
#include <vector>

// Where the tests find what the source tree and the build folder hold. The paths are fixed when the build is
// configured, in TestPaths.cpp alone, so that no other test file's compilation names them: a clone of the same
// tree at another path then finds every other file in the compiler cache.
namespace TestPaths {
// A path inside the source tree (the folder of the top-level CMakeLists.txt); "" names the tree itself.
QString source(const QString& relative = {});
// The sample meeting's files, which the build makes.
QString sampleFolder();
// The meeting-page window program of the call detection tests.
QString callPageWindow();
// The document module the build made (the tests' programs do not lie beside it, as Mivo does).
QString documentsModule();

// One QML file of the tree's views: its path below Mivo/, its text, and whether it could be read.
struct ViewFile {
    QString name;
    QString text;
    bool read = false;
};
// Every QML file under Mivo/, for the checks that scan the views' sources.
std::vector<ViewFile> viewFiles();
} // namespace TestPaths
