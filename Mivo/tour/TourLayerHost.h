#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

class AppSettings;
class FirstRun;
class FirstRunLayerWindow;
class QQuickWindow;
class SetupTour;
class TourDriver;

// The main window's host of the tour's layer: the layer (FirstRunLayerWindow) shows over the main window while the
// first run, or its replay, stands on the tour step, and is dropped once it steps off; the layer's release and
// restoring of the global shortcuts are handed on, for the application to apply. The host also tells when the
// first run steps onto the tour or off it.
//
// Basic usage (the application model makes one; the main window's view hands in its window):
//
//     TourLayerHost host({.tour = tour, .driver = driver, .settings = settings, .firstRun = &firstRun});
//     host.setWindow(mainWindow);   // shown over it while touring
//     host.settingsChanged();       // after every change of the settings: shown or dropped as the step says
//     host.setWindow(nullptr);      // the main window went: dropped
//
// Thread rule: main thread only. A dropped layer is deleted at the next turn of the event loop: it may be the one
// handling the key that ended the tour.
class TourLayerHost : public QObject {
    Q_OBJECT
public:
    // Not owned; each outlives the host.
    struct Services {
        SetupTour& tour;
        TourDriver& driver;
        AppSettings& settings;       // the first run's step
        FirstRun* firstRun = nullptr; // its replay; none: never replaying
        bool previewMode = false;    // the previews never show the layer
    };

    explicit TourLayerHost(Services services, QObject* parent = nullptr);
    // Drops the layer at once; it restores the shortcuts it released as it goes.
    ~TourLayerHost() override;

    // The first run (or its replay) stands on the tour step.
    [[nodiscard]] bool touring() const;
    // The window the layer shows over while touring (a QQuickWindow with a QML engine); none, or any other object,
    // drops the layer.
    void setWindow(QObject* window);
    // A change of the settings: tells of a step onto the tour or off it, then shows or drops the layer for it.
    void settingsChanged();
    [[nodiscard]] FirstRunLayerWindow* layer() const { return m_layer.get(); }

signals:
    // touring() changed.
    void touringChanged();
    // The layer released the global shortcuts (the tour's keys come first), and registered them again.
    void hotKeysReleased();
    void hotKeysRestored();

private:
    Services m_services;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<FirstRunLayerWindow> m_layer;
    // A layer dropped while it may be handling the key that ended the tour is deleted later; one still here when
    // the host goes (the application quits) is deleted with it, before the tour its views read.
    QPointer<QObject> m_leaving;
    bool m_wasTouring = false;
};
