#pragma once
#include <QString>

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
} // namespace TestPaths
