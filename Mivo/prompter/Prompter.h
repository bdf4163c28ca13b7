#pragma once
#include "prompter/PrompterCommands.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class LibraryServicing;
class MeetingStore;
class StatusLine;

// The teleprompter and script editor's share of the application, as its views reach it: the meetings by key,
// the commands (adding text to a script, opening a mark's attachment, showing a meeting in the island), and the
// file and link marks' resources. The application model makes one over the library and the status line
// (`Inputs`); the island follows its asks (`islandArmWanted`, `noticeWanted`); the editor tabs are given it as
// their one input.
//
// Thread rule: main thread only.
class Prompter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(bool previewMode READ previewMode CONSTANT)

public:
    struct Inputs {
        // Not owned; outlive the prompter. The commands save through the library and say so on the status line.
        MeetingStore* store = nullptr;
        LibraryServicing* library = nullptr;
        StatusLine* status = nullptr;
        // Opens an address with the desktop (a web page, a mail, a library file); false when nothing started.
        // The desktop's own opener when none.
        std::function<bool(const QUrl&)> openAddress;
        // The preview renderer's in-memory library: nothing is registered with the tour.
        bool previewMode = false;
    };

    explicit Prompter(Inputs inputs, QObject* parent = nullptr);

    [[nodiscard]] MeetingStore* store() const { return m_in.store; }
    [[nodiscard]] PrompterCommands& commands() { return m_commands; }
    [[nodiscard]] bool previewMode() const { return m_in.previewMode; }
    [[nodiscard]] Meeting* meeting(const QString& key) const;

    // The commands by meeting key, for the views.
    Q_INVOKABLE bool addToTeleprompter(const QString& text, const QString& meetingKey);
    Q_INVOKABLE void showInNotch(const QString& meetingKey);
    // An attachment by its "kind:target" text: a link opens in the browser when it is a web or mail address; a
    // file opens the meeting's resource through the library's file address. Anything else does nothing.
    Q_INVOKABLE void openAttachment(const QString& encoded, const QString& meetingKey);
    void open(const ScriptSpan::Attachment& attachment, Meeting* meeting);
    Q_INVOKABLE [[nodiscard]] QString symbol(const QString& encoded, const QString& meetingKey) const;
    // A file chosen to mark the selected text: copied into the library as the meeting's resource; its id as
    // upper-case UUID text, or "" when it could not be added (nothing changes then).
    Q_INVOKABLE QString addFile(const QUrl& file, const QString& meetingKey);
    // Makes sure a linked address is among the meeting's links (compared without case and end slashes).
    Q_INVOKABLE void ensureLinkResource(const QString& address, const QString& meetingKey);
    // The link prompt's text made an address: horizontal white space trimmed, "https://" put in front when it
    // has no "://".
    Q_INVOKABLE [[nodiscard]] static QString normalisedLink(const QString& typed);
    // Whether the prompt can attach `typed`: anything but horizontal white space.
    Q_INVOKABLE [[nodiscard]] static bool linkAttachable(const QString& typed);

signals:
    // The island should show the meeting, armed by the user's choice.
    void islandArmWanted(Meeting* meeting);
    // An island notice of the commands: symbol, text, the tint's theme token, seconds.
    void noticeWanted(const QString& symbol, const QString& text, const QString& tint, double seconds);

private:
    Inputs m_in;
    PrompterCommands m_commands;
};
