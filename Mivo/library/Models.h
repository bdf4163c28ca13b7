#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "library/ScriptSpan.h"

class MeetingStore;
class Meeting;
class Person;
class Resource;

// How a meeting came to be; stored as its raw text in `Meeting::source`.
enum class MeetingSource { hotkey, panel, invite, calendar };
QString rawText(MeetingSource source);
// The case whose raw text equals `text` exactly; nothing for any other text.
std::optional<MeetingSource> parseMeetingSource(const QString& text);

// The fixed key of the setup tour's sample meeting. The tour owns the sample itself; the library only
// recognises the key.
namespace SampleMeeting {
inline const QString key = QStringLiteral("sample:mivo-tour");
}

// The records below are the library's persisted rows. Each is made by its public constructor without being
// stored; `MeetingStore::insert` stores it and from then on the store owns it (one object per row, for the
// life of the store). Every setter tells the store of a change only when the value differs, and the store
// writes it at the next save.
//
// Thread rule: main thread only, together with the store that owns them.

// One meeting, or one take of a meeting.
class Meeting {
public:
    Meeting(QString key, QString url, QString title, MeetingSource source);
    Meeting(const Meeting&) = delete;
    Meeting& operator=(const Meeting&) = delete;

    // Stored fields, in declaration order.
    [[nodiscard]] const QString& key() const { return m_key; }
    [[nodiscard]] const QString& url() const { return m_url; }
    [[nodiscard]] const std::optional<QString>& calendarEventID() const { return m_calendarEventID; }
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] bool titleLocked() const { return m_titleLocked; }
    [[nodiscard]] const QDateTime& createdAt() const { return m_createdAt; }
    [[nodiscard]] const std::optional<QDateTime>& startDate() const { return m_startDate; }
    [[nodiscard]] const std::optional<QDateTime>& endDate() const { return m_endDate; }
    [[nodiscard]] const QString& source() const { return m_source; }
    [[nodiscard]] const QString& script() const { return texts().script; }
    [[nodiscard]] const std::vector<int64_t>& highlightedPrompts() const { return texts().highlightedPrompts; }
    [[nodiscard]] const QString& spansJSON() const { return texts().spansJSON; }
    [[nodiscard]] const QString& notes() const { return texts().notes; }
    [[nodiscard]] const QString& notesSpansJSON() const { return texts().notesSpansJSON; }
    [[nodiscard]] const std::optional<QString>& preparationPrompt() const { return texts().preparationPrompt; }
    [[nodiscard]] double durationSeconds() const { return m_durationSeconds; }
    [[nodiscard]] const std::optional<QString>& videoFilename() const { return m_videoFilename; }
    [[nodiscard]] const std::optional<QString>& audioFilename() const { return m_audioFilename; }
    [[nodiscard]] const std::optional<QString>& transcriptFilename() const { return m_transcriptFilename; }
    [[nodiscard]] const std::optional<QString>& transcriptLanguage() const { return m_transcriptLanguage; }
    [[nodiscard]] const std::optional<QString>& voicesJSON() const { return texts().voicesJSON; }
    [[nodiscard]] const std::optional<QString>& speakingJSON() const { return texts().speakingJSON; }
    [[nodiscard]] const std::optional<QString>& summaryJSON() const { return texts().summaryJSON; }
    [[nodiscard]] const std::optional<QDateTime>& videoDeletedAt() const { return m_videoDeletedAt; }
    [[nodiscard]] const QString& resolvedTasksJSON() const { return texts().resolvedTasksJSON; }
    // Whether `summaryJSON` holds a summary, without reading the texts of a record read without them.
    [[nodiscard]] bool hasSummary() const { return m_whole ? heldTexts().summaryJSON.has_value() : m_hasSummary; }
    // How many times this record's summary changed since it was read (lists compare it in place of the text).
    [[nodiscard]] uint32_t summaryRevision() const { return m_summaryRevision; }
    // The participants in the meeting's own order (the order they were attached in).
    [[nodiscard]] std::vector<Person*> people() const;
    // The meeting's resources in no particular order; sort by `order` where a position matters.
    [[nodiscard]] std::vector<Resource*> resources() const;

    void setKey(const QString& value);
    void setUrl(const QString& value);
    void setCalendarEventID(const std::optional<QString>& value);
    void setTitle(const QString& value);
    void setTitleLocked(bool value);
    void setCreatedAt(const QDateTime& value);
    void setStartDate(const std::optional<QDateTime>& value);
    void setEndDate(const std::optional<QDateTime>& value);
    void setSource(const QString& value);
    void setScript(const QString& value);
    void setHighlightedPrompts(const std::vector<int64_t>& value);
    void setSpansJSON(const QString& value);
    void setNotes(const QString& value);
    void setNotesSpansJSON(const QString& value);
    void setPreparationPrompt(const std::optional<QString>& value);
    void setDurationSeconds(double value);
    void setVideoFilename(const std::optional<QString>& value);
    void setAudioFilename(const std::optional<QString>& value);
    void setTranscriptFilename(const std::optional<QString>& value);
    void setTranscriptLanguage(const std::optional<QString>& value);
    void setVoicesJSON(const std::optional<QString>& value);
    void setSpeakingJSON(const std::optional<QString>& value);
    void setSummaryJSON(const std::optional<QString>& value);
    void setVideoDeletedAt(const std::optional<QDateTime>& value);
    void setResolvedTasksJSON(const QString& value);

    // Derived values, worked out afresh on every read.
    // The script cut into paragraphs: blank lines end a paragraph; each is trimmed; empty ones are dropped.
    [[nodiscard]] QStringList prompts() const;
    [[nodiscard]] bool hasRecording() const;
    [[nodiscard]] bool isQuickMeet() const;
    [[nodiscard]] bool hasOwnPrep() const;
    [[nodiscard]] bool isSample() const;
    // A key containing "#take" is a take.
    [[nodiscard]] bool isTake() const;
    [[nodiscard]] std::set<QString> resolvedTasks() const;
    void setResolvedTasks(const std::set<QString>& tasks);
    // `startDate` when set, else `createdAt`: the date lookups order and compare by.
    [[nodiscard]] QDateTime date() const;

    // Labels shown for the meeting (read the shared clock and the 24-hour flag on every call).
    [[nodiscard]] QString platform() const;
    [[nodiscard]] QString timeLabel() const;
    [[nodiscard]] QString dayLabel() const;
    [[nodiscard]] QString relativeCreated() const;
    [[nodiscard]] QDateTime recordedAt() const;
    [[nodiscard]] QString recordedDayLabel() const;
    [[nodiscard]] std::optional<QString> durationLabel() const;

    // Span lists over the script and the notes.
    [[nodiscard]] std::vector<ScriptSpan> spans() const;
    // Leaves `spansJSON` unchanged when the list cannot be encoded. Does not save.
    void setSpans(const std::vector<ScriptSpan>& spans);
    [[nodiscard]] std::vector<ScriptSpan> notesSpans() const;
    [[nodiscard]] static std::optional<QString> encodeSpans(const std::vector<ScriptSpan>& spans);
    [[nodiscard]] static std::vector<ScriptSpan> decodeSpans(const QString& stored, const QString& over);
    [[nodiscard]] int64_t highlightCount() const;
    [[nodiscard]] int64_t attachmentCount() const;
    [[nodiscard]] bool hasScript() const;
    // Turns the older `highlightedPrompts` into highlight spans once (when `spansJSON` is empty). Does not save.
    void migrateHighlightsIfNeeded();

    // The row's identity in the store: 0 before insertion.
    [[nodiscard]] int64_t storeID() const { return m_pk; }
    // True once the row was deleted; the object stays valid (and unchanged) until the store goes.
    [[nodiscard]] bool isDeleted() const { return m_deleted; }
    [[nodiscard]] MeetingStore* store() const { return m_store; }
    // Whether the long texts (script, notes, span lists, prompt, voices, speaking, resolved tasks) are in
    // memory. A record a list read without them reads them from its row the first time one is asked for;
    // their setters read them first too, so a record without them has no change to them.
    [[nodiscard]] bool hasTexts() const { return m_whole; }

private:
    friend class MeetingStore;
    Meeting() = default; // the store's rebuilding constructor fills every field itself
    void changed();
    void readTexts() const
    {
        if (!m_whole)
            readStoredTexts();
    }
    void readStoredTexts() const;

    // The long texts, apart from the short fields: a record read without them (a list's record of thousands) holds
    // only a null pointer, and so does a record whose texts are all empty.
    struct Texts {
        QString script;
        std::vector<int64_t> highlightedPrompts;
        QString spansJSON;
        QString notes;
        QString notesSpansJSON;
        std::optional<QString> preparationPrompt;
        std::optional<QString> voicesJSON;
        std::optional<QString> speakingJSON;
        QString resolvedTasksJSON;
        std::optional<QString> summaryJSON;
        [[nodiscard]] bool empty() const;
    };
    // The texts, read first when the record is without them.
    [[nodiscard]] const Texts& texts() const
    {
        readTexts();
        return heldTexts();
    }
    // The texts as held (all empty while the record is without them), never read.
    [[nodiscard]] const Texts& heldTexts() const;
    // The held texts to change (made when there are none).
    [[nodiscard]] Texts& ownTexts();
    // Holds `texts`, or nothing when they are all empty.
    void holdTexts(Texts texts);
    // Reads the texts before one of them changes; false when they cannot be read (the change is then refused).
    bool textsReadForChange();

    QString m_key;
    QString m_url;
    std::optional<QString> m_calendarEventID;
    QString m_title = QStringLiteral("Meeting");
    bool m_titleLocked = false;
    QDateTime m_createdAt;
    std::optional<QDateTime> m_startDate;
    std::optional<QDateTime> m_endDate;
    QString m_source = QStringLiteral("panel");
    std::unique_ptr<Texts> m_texts;
    double m_durationSeconds = 0.0;
    std::optional<QString> m_videoFilename;
    std::optional<QString> m_audioFilename;
    std::optional<QString> m_transcriptFilename;
    std::optional<QString> m_transcriptLanguage;
    std::optional<QDateTime> m_videoDeletedAt;

    MeetingStore* m_store = nullptr;
    int64_t m_pk = 0;
    bool m_dirty = false;
    bool m_deleted = false;
    bool m_whole = true;
    bool m_hasSummary = false; // from the row of a record read without its texts
    uint32_t m_summaryRevision = 0;
    // Relation caches, filled by the store on first read and kept in step by it afterwards.
    mutable std::optional<std::vector<Person*>> m_people;
    mutable std::optional<std::vector<Resource*>> m_resources;
};

// Someone who takes part in meetings; one per lower-cased e-mail address.
class Person {
public:
    // `email` is lower-cased (and nothing else: no trimming); `name` is kept unchanged.
    explicit Person(const QString& email, std::optional<QString> name = std::nullopt);
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    [[nodiscard]] const QString& email() const { return m_email; }
    [[nodiscard]] const std::optional<QString>& name() const { return m_name; }
    // Raw bytes: 32-bit floats, little-endian.
    [[nodiscard]] const std::optional<QByteArray>& voiceprint() const { return m_voiceprint; }
    [[nodiscard]] std::vector<Meeting*> meetings() const;

    void setName(const std::optional<QString>& value);
    void setVoiceprint(const std::optional<QByteArray>& value);

    // The voiceprint bytes as floats and back, little-endian whatever the machine.
    [[nodiscard]] static QByteArray encodeVoiceprint(const std::vector<float>& values);
    [[nodiscard]] static std::vector<float> decodeVoiceprint(const QByteArray& bytes);

    // The name shown for the person everywhere: the stored name, or words made from the e-mail's local part.
    [[nodiscard]] QString displayName() const;
    // A name guessed from the e-mail address, or nothing.
    [[nodiscard]] std::optional<QString> guessedName() const;
    [[nodiscard]] static std::optional<QString> guessName(const QString& email);

    [[nodiscard]] int64_t storeID() const { return m_pk; }
    [[nodiscard]] bool isDeleted() const { return m_deleted; }

private:
    friend class MeetingStore;
    Person() = default;
    void changed();

    QString m_email;
    std::optional<QString> m_name;
    std::optional<QByteArray> m_voiceprint;

    MeetingStore* m_store = nullptr;
    int64_t m_pk = 0;
    bool m_dirty = false;
    bool m_deleted = false;
    mutable std::optional<std::vector<Meeting*>> m_meetings;
};

// A file, picture, video, link or screenshot attached to a meeting.
class Resource {
public:
    enum class Kind { image, document, video, link };
    [[nodiscard]] static QString rawText(Kind kind);
    [[nodiscard]] static std::optional<Kind> parseKind(const QString& text);
    // http/https addresses are links; otherwise the lower-cased path extension picks image, video or document.
    [[nodiscard]] static Kind inferKind(const QUrl& address);

    Resource(Kind kind, QString name, QString location, int64_t byteCount);
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    [[nodiscard]] const QUuid& id() const { return m_id; }
    [[nodiscard]] const QString& kindRaw() const { return m_kindRaw; }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QString& location() const { return m_location; }
    [[nodiscard]] const QDateTime& addedAt() const { return m_addedAt; }
    [[nodiscard]] int64_t order() const { return m_order; }
    [[nodiscard]] int64_t byteCount() const { return m_byteCount; }
    [[nodiscard]] const std::optional<QString>& pinID() const { return m_pinID; }
    [[nodiscard]] const std::optional<QDateTime>& capturedAt() const { return m_capturedAt; }
    [[nodiscard]] Meeting* meeting() const;

    void setId(const QUuid& value);
    void setKindRaw(const QString& value);
    void setName(const QString& value);
    void setLocation(const QString& value);
    void setAddedAt(const QDateTime& value);
    void setOrder(int64_t value);
    void setByteCount(int64_t value);
    void setPinID(const std::optional<QString>& value);
    void setCapturedAt(const std::optional<QDateTime>& value);
    // Moves the resource to `meeting`'s resources (nullptr detaches it). The resource must be stored.
    void setMeeting(Meeting* meeting);

    [[nodiscard]] std::optional<Kind> kind() const { return parseKind(m_kindRaw); }
    [[nodiscard]] bool isLink() const { return m_kindRaw == QLatin1String("link"); }
    // The `id` as upper-case UUID text: the target of file spans.
    [[nodiscard]] QString idText() const;
    // The upper-cased extension of `name` ("" without one).
    [[nodiscard]] QString fileExtension() const;

    [[nodiscard]] int64_t storeID() const { return m_pk; }
    [[nodiscard]] bool isDeleted() const { return m_deleted; }

private:
    friend class MeetingStore;
    Resource() = default;
    void changed();

    QUuid m_id;
    QString m_kindRaw = QStringLiteral("document");
    QString m_name;
    QString m_location;
    QDateTime m_addedAt;
    int64_t m_order = 0;
    int64_t m_byteCount = 0;
    std::optional<QString> m_pinID;
    std::optional<QDateTime> m_capturedAt;
    int64_t m_meetingPk = 0; // 0: no meeting
    mutable Meeting* m_meeting = nullptr; // resolved from m_meetingPk on first read

    MeetingStore* m_store = nullptr;
    int64_t m_pk = 0;
    bool m_dirty = false;
    bool m_deleted = false;
};

// Upper-case UUID text in five hyphenated groups ("1B4E28BA-2FA1-11D2-883F-0016D3CCA427").
QString uuidText(const QUuid& uuid);
// The number of user-perceived characters (grapheme clusters) of a text.
qsizetype perceivedLength(const QString& text);
