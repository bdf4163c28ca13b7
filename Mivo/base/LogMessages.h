#pragma once
#include <QString>
#include <QtGlobal>

// Qt's and QML's own messages in the one application log: a Qt message handler that turns each message into one
// log line and hands it to `Log::write` (so it gets the stamp, the file, standard error and the serial writer,
// and `Log::muted` silences it like any other line). The log message is
//   - for our categories ("mivo.<area>", LogCategories.h): "<area>: <message>", the line Log::write gives;
//   - for QML and JavaScript (a binding error, console.warn): "qml: <file>:<line>: <message>";
//   - for other Qt categories: "<category>: <message>", and "qt: <message>" for Qt's default category.
// Which messages arrive is Qt's logging rules' choice: by default the debug messages of Qt's own "qt.*"
// categories and of ours are off.
//
// Thread rule: `install` once, at launch, before anything can warn; the handler runs on any thread.
namespace LogMessages {

void install();

// The log message (no stamp) for one Qt message.
QString lineFor(const QMessageLogContext& context, const QString& message);

} // namespace LogMessages
