#pragma once
#include <QQuickWindow>
#include <QSGRendererInterface>

// Qt Quick draws the tests' windows with its software renderer, chosen at static initialisation (before the test
// main makes any window), once per test program; a test reads the flag so that the choice is made in its program.
inline const bool softwareScene = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}();
