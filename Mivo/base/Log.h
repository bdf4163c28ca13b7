#pragma once
#include <QLoggingCategory>
#include <QString>
#include <atomic>

// The one application log: "HH:mm:ss.SSS", two spaces, the message, a line feed; to the file and to standard
// error. Messages start with a lower-case area prefix ("store: ", "capture: ", ...). No levels. A message is one
// line whatever it holds: its control characters, line and paragraph separators and direction overrides are written
// as escapes ("\n", "\x1b", "\u202e"), so text from outside (a server's reply, a file name) can never forge a line
// or turn one around.
//
// Thread rule: `write` may be called from any thread; file appends run in call order on one serial writer
// thread, each line opened, appended and closed on its own.
class Log {
public:
    static void write(const QString& message);
    // `message` with the characters above escaped.
    [[nodiscard]] static QString escaped(const QString& message);
    // At launch: drops a file over 512,000 bytes, then writes the heading line "──── <heading> ────".
    static void startSession(const QString& heading);

    // While true nothing is written anywhere. Set by the preview renderer before it writes anything.
    static std::atomic<bool> muted;

    // "<state home>/<build name>/<build name>.log"; the folder is created on first use.
    static QString filePath();

    // Test seams: point the log at another file, and wait until every submitted line reached the file.
    static void setFilePathForTesting(const QString& path);
    static void flush();

    // The stamp for a moment given in milliseconds since the epoch, in local time.
    static QString stamp(qint64 msecsSinceEpoch);

    // True on the serial writer's own thread (where a line must never wait for the writer).
    static bool onWriterThread();
};

// A failure that can repeat per frame or per buffer: the first is logged, then every 500th, each line with the
// running count ("<area>: <what> (<n> time(s)) — <detail>") on the area's category, so a stuck source never
// floods the log. `category` is one of LogCategories.h (lcCapture, …).
//
// Thread rule: `failed` may be called from any thread.
class LogRepeats {
public:
    using Category = const QLoggingCategory& (*)();
    LogRepeats(Category category, QString what) : m_category(category), m_what(std::move(what)) {}
    void failed(const QString& detail);
    [[nodiscard]] int count() const { return m_count.load(); }

private:
    Category m_category;
    QString m_what;
    std::atomic<int> m_count{0};
};
