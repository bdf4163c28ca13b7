#pragma once
// The desktop's own file chooser, for picking files to add: the file chooser portal
// (org.freedesktop.portal.FileChooser), which the desktop's portal serves on X11 and Wayland sessions alike with
// the desktop's own dialog, several files at once and opening in the folder asked for. Where the session offers
// no chooser (no portal, or a portal without that interface) the answer says so and the caller shows a dialog of
// its own instead.
//
//     PortalFileChooser chooser;
//     chooser.open({.title = "Add files", .folder = documents}, this, [](const FileChooser::Answer& a) {
//         if (a.unavailable) ...show Qt's dialog...; else add(a.files);   // empty: the user cancelled
//     });
//
// Thread rule: main thread only; `done` runs once on the main thread, never inside `open`, and not at all once
// `context` is gone.
#include <QList>
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <functional>

class FileChooser {
public:
    // Where a chooser starts: `preferred` (a folder the user picked from before) while it is still a folder, else
    // the user's XDG folder of `kind` (Documents, Pictures, ...) while it exists, else the home folder. A folder
    // since removed or unmounted is passed over: the dialog would open in the working folder instead.
    [[nodiscard]] static QUrl startFolder(QStandardPaths::StandardLocation kind, const QString& preferred = {});

    struct Request {
        QString title;
        QString acceptLabel; // empty: the desktop's own ("Open")
        QUrl folder;         // where the dialog starts; empty: the desktop's choice
        bool multiple = true;
    };
    struct Answer {
        QList<QUrl> files;        // the chosen files; empty when the user cancelled
        bool unavailable = false; // the session offers no chooser: nothing was shown
    };
    virtual ~FileChooser() = default;
    virtual void open(const Request& request, QObject* context, std::function<void(const Answer&)> done) = 0;
};

// The file chooser portal on the session bus (`service`: the desktop's portal unless a test names its own).
class PortalFileChooser final : public FileChooser {
public:
    explicit PortalFileChooser(QString service = {});
    void open(const Request& request, QObject* context, std::function<void(const Answer&)> done) override;

private:
    QString m_service;
};
