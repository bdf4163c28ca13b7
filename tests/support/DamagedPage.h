#pragma once
// One leaf page of a table in an SQLite file overwritten as a failing disk would, and put back again: the pages
// before it still read, a read that reaches it stops with a damaged-file error.
//
// Thread rule: any thread; the file must not be written meanwhile. A connection already open keeps reading its
// page cache until another program changes the file (see the callers' "touch").
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace DamagedPage {

// Which child of the table's root is damaged: one by its place, the last or the middle one.
inline constexpr int lastLeaf = -1;
inline constexpr int middleLeaf = -2;

// What the damage overwrote, to put back.
struct Bytes {
    qint64 at = -1;
    QByteArray bytes;
};

inline uint32_t bigEndian(const QByteArray& bytes, qsizetype at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return v;
}

// Overwrites the header of one leaf page of `table` (the `which`-th child of its root, an interior page; or
// lastLeaf, middleLeaf) in the file at `path`. `before`, when given, receives the bytes overwritten.
inline void damage(const QString& path, const char* table, int which, Bytes* before = nullptr)
{
    int64_t root = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        const int prepared = sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &st, nullptr);
        if (prepared == SQLITE_OK) {
            sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                root = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        ASSERT_EQ(prepared, SQLITE_OK);
        ASSERT_GT(root, 0) << "no table " << table;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    uint32_t pageSize = bigEndian(bytes, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const qsizetype page = static_cast<qsizetype>(root - 1) * pageSize;
    const qsizetype header = page + (root == 1 ? 100 : 0);
    ASSERT_EQ(static_cast<uint8_t>(bytes.at(header)), 0x05) << "the table " << table << " fits on one page; make its rows larger";
    const uint32_t cells = bigEndian(bytes, header + 3, 2);
    if (which == lastLeaf)
        which = static_cast<int>(cells);
    else if (which == middleLeaf)
        which = static_cast<int>(cells / 2);
    ASSERT_GE(which, 0);
    ASSERT_LT(static_cast<uint32_t>(which), cells + 1);
    // The children in row order: one per cell, then the right-most pointer.
    const uint32_t child = static_cast<uint32_t>(which) == cells ? bigEndian(bytes, header + 8, 4)
                                                                 : bigEndian(bytes, page + bigEndian(bytes, header + 12 + 2 * which, 2), 4);
    const qint64 at = static_cast<qint64>(child - 1) * pageSize;
    if (before)
        *before = {at, bytes.mid(at, 16)};
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(QByteArray(16, '\xEE')), 16);
}

// Puts back what `damage` overwrote.
inline void mend(const QString& path, const Bytes& before)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(before.at));
    ASSERT_EQ(file.write(before.bytes), before.bytes.size());
}

} // namespace DamagedPage
