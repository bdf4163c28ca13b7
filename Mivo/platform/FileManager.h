#pragma once
// Shows a file in the desktop's file manager ("Show in Files"): the file selected in its folder through
// org.freedesktop.FileManager1.ShowItems on the session bus; without a file manager that answers, the folder is
// opened with the desktop's default application for folders. `done` says which, or that neither could be done (no
// file manager and nothing that opens a folder), for the caller to tell the user.
//
// Thread rule: main thread only; `done` runs on the main thread once the file manager answered (or not).
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class FileManager {
public:
    enum class Shown { selected, folderOpened, failed };
    virtual ~FileManager() = default;
    virtual void showItem(const QString& path, std::function<void(Shown)> done = {}) = 0;
};

class DesktopFileManager final : public FileManager {
public:
    struct Options {
        // Opens a folder's address with the desktop's default application and says whether it did; when none,
        // DesktopOpener (xdg-open).
        std::function<void(const QUrl&, std::function<void(bool opened)>)> openFolder;
        // How long the file manager may take to answer (it may have to start first).
        int answerMs = 5000;
        // The bus name the file manager answers on (tests use one of their own).
        QString service = QStringLiteral("org.freedesktop.FileManager1");
    };
    DesktopFileManager();
    explicit DesktopFileManager(Options options);
    void showItem(const QString& path, std::function<void(Shown)> done = {}) override;

private:
    Options m_options;
};
