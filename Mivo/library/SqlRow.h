#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <sqlite3.h>

// Small helpers between SQLite statements and Qt values (named bindValue, not bind: argument-dependent lookup
// would pick std::bind for std::optional arguments), for the store's own queries. Every value from outside
// goes in as a bound parameter, never as SQL text. Times are whole milliseconds since the Unix epoch.
// Column lists for the store's queries: the row readers (MeetingStore::meetingFromRow, personFromRow,
// resourceFromRow) expect exactly this order, e.g. meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE ...").
#define MEETING_COLUMNS                                                                                                \
    "pk,key,url,calendarEventID,title,titleLocked,createdAt,startDate,endDate,source,script,highlightedPrompts,"       \
    "spansJSON,notes,notesSpansJSON,preparationPrompt,durationSeconds,videoFilename,audioFilename,"                    \
    "transcriptFilename,transcriptLanguage,voicesJSON,speakingJSON,summaryJSON,videoDeletedAt,resolvedTasksJSON"
// A meeting's row without its long texts, for the lists a launch reads (MeetingStore::lightMeetingFromRow): a
// record read this way reads MEETING_TEXT_COLUMNS by its key the first time one of them is asked for. Of the
// summary it reads only whether there is one (1, else NULL), which every list shows: the summary itself, some
// kilobytes a summarised meeting, is read with the texts.
#define MEETING_LIGHT_COLUMNS                                                                                          \
    "pk,key,url,calendarEventID,title,titleLocked,createdAt,startDate,endDate,source,durationSeconds,videoFilename,"   \
    "audioFilename,transcriptFilename,transcriptLanguage,videoDeletedAt,NULLIF(summaryJSON IS NOT NULL, 0)"
#define MEETING_TEXT_COLUMNS                                                                                           \
    "script,highlightedPrompts,spansJSON,notes,notesSpansJSON,preparationPrompt,voicesJSON,speakingJSON,"              \
    "resolvedTasksJSON,summaryJSON"
#define PERSON_COLUMNS "pk,email,name,voiceprint"
#define RESOURCE_COLUMNS "pk,id,kindRaw,name,location,addedAt,\"order\",byteCount,pinID,capturedAt,meeting"

namespace SqlRow {

inline void bindValue(sqlite3_stmt* st, int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

inline void bindValue(sqlite3_stmt* st, int index, const std::optional<QString>& value)
{
    if (value)
        bindValue(st, index, *value);
    else
        sqlite3_bind_null(st, index);
}

inline void bindValue(sqlite3_stmt* st, int index, const QDateTime& value) { sqlite3_bind_int64(st, index, value.toMSecsSinceEpoch()); }

inline void bindValue(sqlite3_stmt* st, int index, const std::optional<QDateTime>& value)
{
    if (value)
        bindValue(st, index, *value);
    else
        sqlite3_bind_null(st, index);
}

inline QString text(sqlite3_stmt* st, int column)
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(st, column)) : QString();
}

inline std::optional<QString> optionalText(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return std::nullopt;
    return text(st, column);
}

inline std::optional<QDateTime> time(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return std::nullopt;
    // UTC keeps reading cheap; comparisons and formatting do not depend on the time spec.
    return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, column), Qt::UTC);
}

} // namespace SqlRow
