#pragma once
// Which OpenGL the display offers: the renderer's name, and whether it is a software rasteriser (Mesa's llvmpipe,
// softpipe or swrast), where Qt Quick's own software renderer draws the first frame far sooner and holds less
// memory than the OpenGL scene graph does.
//
// Thread rule: main thread only, after the QGuiApplication exists and before the first window is made.
#include <QString>

namespace OpenGLRenderer {
// GL_RENDERER of a throwaway context on the display; empty when no OpenGL context can be made; a note when the
// machine has no graphics device at all (no context is made then).
QString name();
// True for the names of software rasterisers (and for an empty name: no OpenGL at all).
bool isSoftware(const QString& rendererName);
} // namespace OpenGLRenderer
