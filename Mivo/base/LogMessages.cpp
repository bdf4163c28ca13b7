#include "base/LogMessages.h"

#include "base/Log.h"

#include <cstdio>

namespace LogMessages {

namespace {

bool isQmlSource(QLatin1String category, const QString& file)
{
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js")) ||
           file.endsWith(QLatin1String(".mjs"));
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = lineFor(context, message);
    if (Log::onWriterThread()) {
        // A warning raised while the writer appends (a file Qt could not open) must not queue another line
        // behind itself: it goes to standard error only.
        if (!Log::muted.load(std::memory_order_relaxed))
            std::fprintf(stderr, "%s\n", Log::escaped(line).toUtf8().constData());
        return;
    }
    Log::write(line);
    if (type == QtFatalMsg)
        Log::flush(); // Qt aborts when the handler returns: the line must be in the file first
}

} // namespace

QString lineFor(const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "default");
    if (category.startsWith(QLatin1String("mivo.")))
        return QString(category.mid(5)) + QLatin1String(": ") + message;
    const QString file = context.file ? QString::fromUtf8(context.file) : QString();
    if (isQmlSource(category, file)) {
        // The engine's own warnings already start with their location ("<url>:<line>:<column>: ...").
        if (file.isEmpty() || message.startsWith(file))
            return QLatin1String("qml: ") + message;
        return QStringLiteral("qml: %1:%2: %3").arg(file).arg(context.line).arg(message);
    }
    if (category == QLatin1String("default"))
        return QLatin1String("qt: ") + message;
    return QString(category) + QLatin1String(": ") + message;
}

void install() { qInstallMessageHandler(handle); }

} // namespace LogMessages
