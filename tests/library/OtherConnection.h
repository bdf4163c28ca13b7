#pragma once
// Another program's connection to a store file (or an older build's), for tests that hold, read or change the file
// beside the store.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

class OtherConnection {
public:
    explicit OtherConnection(const QString& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~OtherConnection() { sqlite3_close(m_db); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    [[nodiscard]] sqlite3* db() const { return m_db; }
    // Every row of `sql`, its columns joined by '|' (NULL as "NULL").
    QStringList rows(const char* sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                columns << (sqlite3_column_type(st, i) == SQLITE_NULL
                                ? QStringLiteral("NULL")
                                : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            out << columns.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        return out;
    }
    // The file's own indexes by name (not those SQLite makes for its keys).
    QStringList indexes() { return rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"); }

private:
    sqlite3* m_db = nullptr;
};
