#pragma once
#include "library/Models.h"
#include "library/ScriptSpan.h"
#include "preferences/Settings.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTime>
#include <optional>

class LibraryServicing;
class StatusLine;

// The teleprompter's commands that other views call: adding a piece of text to a meeting's script as a prompt of
// its own (the notes tab, the island's notes, the talking-points paste), and the resource and symbol behind a
// script attachment. The teleprompter's object makes one over the status line and the library it shows and
// saves through (`Inputs`) and passes on the island notices it asks for (`noticeWanted`).
//
// Basic usage (the teleprompter's object):
//
//     PrompterCommands prompter({.status = &statusLine, .library = &library});
//     connect(&prompter, &PrompterCommands::noticeWanted, ...);
//     prompter.addToTeleprompter(QStringLiteral("9:41 AM — Ask about pricing"), meeting);   // "Ask about pricing"
//     QString name = PrompterCommands::symbol(attachment, meeting);                          // "doc.fill"
//
// Thread rule: main thread only, like the meetings it changes.
class PrompterCommands : public QObject {
    Q_OBJECT
public:
    // Each may be left empty: nothing is shown there, or nothing is saved (a save that never fails).
    struct Inputs {
        // Not owned; outlive the commands.
        StatusLine* status = nullptr;
        // Makes the changes durable: its meeting store's save (false when it failed, the changes staying
        // pending), or the library's own save, which reports nothing, without one.
        LibraryServicing* library = nullptr;
    };

    explicit PrompterCommands(Inputs inputs, QObject* parent = nullptr) : QObject(parent), m_in(inputs) {}

    // Appends the cleaned text (see `cleaned`) to the script as a paragraph of its own, after exactly one blank
    // line; the old script loses only its trailing white space, so its marks keep their characters. Says so on
    // the status line and in the island. False, and nothing changed, for an empty text or one whose words already
    // stand in the script ("Already in teleprompter"). A failed save shows an error instead of the success notice
    // (the change stays pending for the library's next save) and still returns true.
    bool addToTeleprompter(const QString& text, Meeting* meeting);

    // "\r\n" made "\n", then a leading quick-note stamp ("9:41 AM — ") dropped, then white space trimmed at both
    // ends, in that order: a stamp behind leading white space stays.
    [[nodiscard]] static QString cleaned(const QString& text);
    // The stamp a quick note starts with: "h:mm AM — " in the C locale, whatever the user's locale, so that
    // `cleaned` recognises it everywhere.
    [[nodiscard]] static QString quickNoteStamp(const QTime& time);
    // Words split at white space, joined by single spaces, lower-cased: the form "already there" compares.
    [[nodiscard]] static QString wordForm(const QString& text);

    // The meeting's resource a file attachment names by its id; none for links, highlights, a target that is not
    // a UUID or a resource that is gone.
    [[nodiscard]] static Resource* resource(const ScriptSpan::Attachment& attachment, const Meeting* meeting);
    // The symbol standing for an attachment: "link", or by the file's kind "photo.fill", "film.fill", "doc.fill".
    [[nodiscard]] static QString symbol(const ScriptSpan::Attachment& attachment, const Meeting* meeting);
    // The same for a span's own kind: "highlighter" for a highlight.
    [[nodiscard]] static QString symbol(ScriptSpan::Kind kind, const QString& target, const Meeting* meeting);

    // The pace after `pace`: slow, normal, fast, then slow again.
    [[nodiscard]] static PrompterPace nextPace(PrompterPace pace);

signals:
    // An island notice: symbol, text, the tint's theme token ("island.muted", "island.link"), seconds.
    void noticeWanted(const QString& symbol, const QString& text, const QString& tint, double seconds);

private:
    [[nodiscard]] bool save() const;

    Inputs m_in;
};
