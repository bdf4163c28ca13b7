#include "files/CopyAndDrag.h"

#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "base/PrivateFiles.h"
#include "library/SafeFileName.h"
#include "library/TranscriptLine.h"
#include "platform/Clipboard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <unistd.h>

namespace CopyAndDrag {

QString dragRoot()
{
    // The per-user runtime folder (private, emptied at logout); else a folder of this user's own in the
    // temporary folder, never one shared with other users.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("mivo-drag"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("mivo-drag-%1").arg(::geteuid()));
}

QString dragFolder()
{
    const QString root = dragRoot();
    const QString path = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // A failure shows when the file is written into it. A root that another user made is never used.
    if (PrivateFiles::makeFolder(root, PrivateFiles::Link::refuse))
        PrivateFiles::makeFolder(path, PrivateFiles::Link::refuse);
    else
        qCWarning(lcApp).noquote() << QStringLiteral("drag folder %1 is not this user's own; nothing is dragged").arg(root);
    return path;
}

std::optional<QString> namedCopy(const QString& path, const QString& name)
{
    const QFileInfo source(path);
    if (!source.exists() || !source.isFile())
        return std::nullopt;
    QString fileName = SafeFileName::make(name);
    if (QFileInfo(fileName).suffix().isEmpty() && !source.suffix().isEmpty())
        fileName += QLatin1Char('.') + source.suffix();
    const QString target = QDir(dragFolder()).filePath(fileName);
    // A hard link shares the library file's own mode; the folder around it is the user's alone.
    if (::link(QFile::encodeName(source.absoluteFilePath()).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    // Across file systems a hard link is impossible: copy instead, readable by the user alone.
    if (QFile::copy(source.absoluteFilePath(), target) && PrivateFiles::narrow(target))
        return target;
    QFile::remove(target);
    return std::nullopt;
}

std::optional<QString> textFile(const QString& text, const QString& name)
{
    const QString target = QDir(dragFolder()).filePath(SafeFileName::make(name, QStringLiteral(".txt")));
    QSaveFile file(target);
    if (!PrivateFiles::open(file))
        return std::nullopt;
    file.write(text.toUtf8());
    if (!file.commit())
        return std::nullopt;
    return target;
}

std::vector<Line> lines(const std::vector<TranscriptLine>& lines)
{
    std::vector<Line> out;
    out.reserve(lines.size());
    for (const TranscriptLine& line : lines)
        out.push_back({line.start, line.speaker == TranscriptLine::Speaker::me, line.text, line.who.value_or(QString())});
    return out;
}

std::optional<QString> displayText(const QString& text) { return TranscriptLine::displayText(text); }

QString speaker(const Line& line, const std::optional<QString>& them)
{
    if (!line.who.isEmpty())
        return line.who;
    if (line.fromMe)
        return QStringLiteral("You");
    return them && !them->isEmpty() ? *them : QStringLiteral("Them");
}

QString clock(double seconds)
{
    const qint64 whole = seconds > 0 ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> text(const Line& line, const std::optional<QString>& them)
{
    const auto shown = displayText(line.text);
    if (!shown)
        return std::nullopt;
    return QStringLiteral("[%1] %2: %3").arg(clock(line.start), speaker(line, them), *shown);
}

QString text(const std::vector<Line>& lines, const std::optional<QString>& them)
{
    QStringList out;
    for (const Line& line : lines) {
        if (auto one = text(line, them))
            out << *one;
    }
    return out.join(QLatin1Char('\n'));
}

QString titled(const QString& title, const QDateTime& date)
{
    return SafeFileName::make(title + QStringLiteral(" — ") + DateFormat::format(date, QStringLiteral("d MMM")));
}

QString dragName(const DragResource& resource)
{
    if (!resource.capturedAt || !resource.meetingTitle)
        return resource.name;
    return titled(*resource.meetingTitle, *resource.capturedAt);
}

bool copyImage(const QString& path, Clipboard& clipboard)
{
    QImage image(path);
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    return clipboard.setItems({{QStringLiteral("image/png"), png}, {QStringLiteral("text/uri-list"), url + "\r\n"}});
}

bool copyTranscript(const std::vector<Line>& lines, const std::optional<QString>& them, Clipboard& clipboard)
{
    const QString s = text(lines, them);
    if (s.isEmpty())
        return false;
    return clipboard.setText(s);
}

QMimeData* dragLink(const QString& location)
{
    auto* data = new QMimeData;
    const QUrl url(location, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        data->setUrls({url});
    return data;
}

QMimeData* dragFile(const std::optional<QString>& filePath, const DragResource& resource)
{
    auto* data = new QMimeData;
    if (!filePath)
        return data;
    if (auto copy = namedCopy(*filePath, dragName(resource)))
        data->setUrls({QUrl::fromLocalFile(*copy)});
    return data;
}

} // namespace CopyAndDrag
