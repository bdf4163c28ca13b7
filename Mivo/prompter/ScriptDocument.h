#pragma once
#include "library/ScriptSpan.h"
#include "prompter/ScriptDrafts.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <limits>
#include <vector>

class Meeting;
#include "prompter/Prompter.h"

// One editor tab's working copy of a meeting's script or notes: what the editor shows and what it last read back,
// kept in step with the meeting. Marks the user changes are written into the meeting and saved at once; typing is
// held here and written and saved `saveDelayMs` after the last key, or when the tab is left (`leave`), so a burst
// of keys saves once. Spans are compared without their ids. Whoever changes the meeting's text from elsewhere asks
// for the held text first (ScriptDrafts); a change from elsewhere is then shown in the editor (`revision`).
//
// The stored text and marks are read as soon as the document knows its prompter, meeting and field, before any
// editor paints it, so an editor can never read back (and store) an empty page over stored marks.
//
// Thread rule: main thread only.
class ScriptDocument : public QObject, public ScriptDrafts::Draft {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Prompter* prompter READ prompter WRITE setPrompter NOTIFY sourceChanged)
    Q_PROPERTY(QString meetingKey READ meetingKey WRITE setMeetingKey NOTIFY sourceChanged)
    // The notes rather than the script.
    Q_PROPERTY(bool notes READ notes WRITE setNotes NOTIFY sourceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)
    // The page's text has no characters at all (white space counts): the placeholder shows.
    Q_PROPERTY(bool empty READ empty NOTIFY contentChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY contentChanged)
    // Raised when the text or marks came from elsewhere: the editor paints them afresh.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // Saves made by this document (for the log and the checks).
    Q_PROPERTY(int saves READ saves NOTIFY savesChanged)

public:
    enum class Field { script, notes };
    Q_ENUM(Field)
    static constexpr int saveDelayMs = 600;

    explicit ScriptDocument(QObject* parent = nullptr);
    ~ScriptDocument() override;

    [[nodiscard]] Prompter* prompter() const { return m_prompter; }
    void setPrompter(Prompter* prompter);
    [[nodiscard]] const QString& meetingKey() const { return m_key; }
    void setMeetingKey(const QString& key);
    [[nodiscard]] Field field() const { return m_field; }
    void setField(Field field);
    [[nodiscard]] bool notes() const { return m_field == Field::notes; }
    void setNotes(bool notes) { setField(notes ? Field::notes : Field::script); }
    [[nodiscard]] bool loaded() const { return m_meeting != nullptr; }
    [[nodiscard]] Meeting* meeting() const { return m_meeting; }

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const std::vector<ScriptSpan>& spans() const { return m_spans; }
    [[nodiscard]] bool empty() const { return m_text.isEmpty(); }
    [[nodiscard]] QString summary() const;
    [[nodiscard]] int revision() const { return m_revision; }
    [[nodiscard]] int saves() const { return m_saves; }
    [[nodiscard]] bool pending() const { return m_saveToken != 0; }

    // What the editor read back after an edit. A change of text waits for the save pause; a change of marks alone
    // is written and saved now.
    void edited(const QString& text, const std::vector<ScriptSpan>& spans);
    // The tab goes away: the pause is cut short and what is held is saved now.
    Q_INVOKABLE void leave();

    // The summary lines of the two tabs.
    [[nodiscard]] static QString scriptSummary(const QString& text, const std::vector<ScriptSpan>& spans);
    [[nodiscard]] static QString notesSummary(const QString& text, const std::vector<ScriptSpan>& spans);
    // Where the format bar sits for a selection (in the editor card's coordinates): 42 above its top when there is
    // room, else 6 below its bottom; never nearer than 14 to the card's left edge. Given the bar's and the card's
    // widths, a bar that would run past the card's right edge (a selection at the end of a long line) is drawn back
    // to end 14 inside it, so its last buttons stay in the window; the left rule wins on a card narrower than the bar.
    Q_INVOKABLE [[nodiscard]] static QPointF barPosition(const QRectF& selection, double barWidth = 0,
                                                         double cardWidth = std::numeric_limits<double>::infinity());
    // Two span lists name the same marks: equal but for their ids.
    [[nodiscard]] static bool sameMarks(const std::vector<ScriptSpan>& a, const std::vector<ScriptSpan>& b);

    // ScriptDrafts::Draft
    [[nodiscard]] Meeting* draftMeeting() const override { return m_saveToken ? m_meeting : nullptr; }
    void writeDraft() override;

signals:
    void sourceChanged();
    void contentChanged();
    void revisionChanged();
    void savesChanged();

private:
    void reload();
    void fromMeeting();
    void meetingChanged(Meeting* meeting);
    [[nodiscard]] QString storedText() const;
    [[nodiscard]] std::vector<ScriptSpan> storedSpans() const;
    // Writes the held text and marks into the meeting; true when something was written.
    bool write();
    void save();
    void cancelPause();

    QPointer<Prompter> m_prompter;
    QString m_key;
    Field m_field = Field::script;
    Meeting* m_meeting = nullptr;
    QMetaObject::Connection m_storeWatch;
    QString m_text;
    std::vector<ScriptSpan> m_spans;
    int m_revision = 0;
    int m_saves = 0;
    quint64 m_saveToken = 0;
    bool m_writing = false;
};
