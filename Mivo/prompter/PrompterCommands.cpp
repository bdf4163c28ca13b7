/*
 * Appends cleaned text to a meeting's script and works out the resource, symbol and pace that
 * views ask for. An addition runs in a fixed order: clean the text, take in what open editors
 * hold, look for the words in the script, write the text and then the cut marks, and save. The
 * outcome goes to the status line and out as a signal. The static functions keep no state; the
 * symbol of a file mark rests on the same resource lookup that opening it uses.
 */
#include "prompter/PrompterCommands.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "prompter/ScriptDrafts.h"
#include "services/LibraryServicing.h"
#include "services/StatusLine.h"

#include <QLocale>
#include <QRegularExpression>

QString PrompterCommands::cleaned(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // ASCII digits only: the stamp is written in the C locale (quickNoteStamp), never in another script's digits.
    static const QRegularExpression stamp(QStringLiteral("^[0-9]{1,2}:[0-9]{2} (AM|PM) \u2014 "));
    // The pattern has no multiline option, so "^" matches at the very start alone: "9:41 AM — Ask"
    // leaves "Ask", while a stamp on a second line stays.
    out.remove(stamp);
    return out.trimmed();
}

QString PrompterCommands::quickNoteStamp(const QTime& time)
{
    // "AP" gives the capital AM or PM that the pattern in cleaned() spells out: 14:05 becomes
    // "2:05 PM — ". A change of format here needs the same change there, or stamps would end up in
    // the script.
    return QLocale::c().toString(time, QStringLiteral("h:mm AP")) + QStringLiteral(" \u2014 ");
}

QString PrompterCommands::wordForm(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' ')).toLower();
}

bool PrompterCommands::addToTeleprompter(const QString& text, Meeting* meeting)
{
    if (!meeting)
        return false;
    const QString clean = cleaned(text);
    // A text of nothing but a stamp or white space stops here, before any editor is asked for its
    // draft and without a notice.
    if (clean.isEmpty())
        return false;
    // An editor showing this script hands over what it holds first, so the addition lands after the user's
    // latest words and the editor then shows the addition.
    ScriptDrafts::flush(meeting);
    const auto status = [this](const StatusMessage& message) {
        if (m_in.status)
            m_in.status->setStatus(message);
    };
    const auto notice = [this](const QString& symbol, const QString& line, const QString& tint) {
        emit noticeWanted(symbol, line, tint, 2.0);
    };
    // Both sides are compared in word form, so case and line breaks do not matter: a script with
    // "Ask\nAbout pricing" already holds "ask about".
    if (wordForm(meeting->script()).contains(wordForm(clean))) {
        status(StatusMessage::neutral(QStringLiteral("Already in teleprompter")));
        notice(QStringLiteral("text.badge.checkmark"), QStringLiteral("Already in the teleprompter"),
               QStringLiteral("island.muted"));
        return false;
    }

    // Only the end of the old script is trimmed: its marks keep their offsets. Marks that reached into the
    // trimmed tail are cut at the new end, so none of them grows over the added paragraph.
    const QString old = meeting->script();
    // For "Hi \n" the end moves from 4 to 2; a script of white space alone moves to 0, which drops
    // all its marks.
    qsizetype end = old.size();
    while (end > 0 && old.at(end - 1).isSpace())
        --end;
    std::vector<ScriptSpan> spans = meeting->spans();
    std::vector<ScriptSpan> kept;
    for (ScriptSpan span : spans) {
        if (span.start >= end)
            continue;
        // With the end at 2, a mark at 0 of length 4 is cut to 2, and one starting at 2 was
        // skipped above. That skip also keeps the new length above zero.
        span.length = std::min<int64_t>(span.length, end - span.start);
        kept.push_back(span);
    }
    const QString base = old.left(end);
    // An empty base gets no separator, so a first prompt does not start with a blank line.
    meeting->setScript(base.isEmpty() ? clean : base + QStringLiteral("\n\n") + clean);
    if (kept != spans)
        meeting->setSpans(kept);

    if (save()) {
        status(StatusMessage::ok(QStringLiteral("Added to teleprompter")));
        notice(QStringLiteral("text.badge.plus"), QStringLiteral("Added to the teleprompter"), QStringLiteral("island.link"));
    } else {
        status(StatusMessage::error(QStringLiteral("Couldn't save the script — it will be saved again shortly")));
    }
    qCInfo(lcPrompter).noquote() << QString::number(perceivedLength(clean)) + QStringLiteral(" chars \u2192 teleprompter of ") +
                                     meeting->title();
    return true;
}

// True means that no failure was reported: without a library nothing is written, and the library's
// own save has no result to pass on.
bool PrompterCommands::save() const
{
    if (!m_in.library)
        return true;
    MeetingStore* store = m_in.library->meetingStore();
    if (!store) {
        m_in.library->save();
        return true;
    }
    return store->save();
}

Resource* PrompterCommands::resource(const ScriptSpan::Attachment& attachment, const Meeting* meeting)
{
    if (!meeting || attachment.kind != ScriptSpan::Kind::file)
        return nullptr;
    // The standard text form only: 36 characters, no braces.
    if (attachment.target.size() != 36)
        return nullptr;
    const QUuid id = QUuid::fromString(attachment.target);
    // Text of the right length that is no UUID parses to the null id, which must not be looked up
    // as if it named a resource.
    if (id.isNull())
        return nullptr;
    for (Resource* r : meeting->resources())
        if (r->id() == id && !r->isDeleted())
            return r;
    return nullptr;
}

QString PrompterCommands::symbol(ScriptSpan::Kind kind, const QString& target, const Meeting* meeting)
{
    switch (kind) {
    case ScriptSpan::Kind::highlight: return QStringLiteral("highlighter");
    case ScriptSpan::Kind::link: return QStringLiteral("link");
    // A file leaves the switch because its symbol depends on the meeting's resource, not on the
    // mark alone.
    case ScriptSpan::Kind::file: break;
    }
    const Resource* r = resource({ScriptSpan::Kind::file, target}, meeting);
    // A missing resource becomes nullopt, which equals neither kind tested below and so falls to
    // "doc.fill".
    const std::optional<Resource::Kind> fileKind = r ? r->kind() : std::nullopt;
    if (fileKind == Resource::Kind::image)
        return QStringLiteral("photo.fill");
    if (fileKind == Resource::Kind::video)
        return QStringLiteral("film.fill");
    return QStringLiteral("doc.fill");
}

QString PrompterCommands::symbol(const ScriptSpan::Attachment& attachment, const Meeting* meeting)
{
    return symbol(attachment.kind, attachment.target, meeting);
}

PrompterPace PrompterCommands::nextPace(PrompterPace pace)
{
    switch (pace) {
    case PrompterPace::slow: return PrompterPace::normal;
    case PrompterPace::normal: return PrompterPace::fast;
    case PrompterPace::fast: return PrompterPace::slow;
    }
    // Reached just for a value outside the three enumerators.
    return PrompterPace::normal;
}
