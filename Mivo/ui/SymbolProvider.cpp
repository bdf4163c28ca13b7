#include "ui/SymbolProvider.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

bool validName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.]*$"));
    return pattern.match(name).hasMatch();
}

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/qt/qml/Mivo/Ui/sym-%1.svg").arg(name);
}

} // namespace

SymbolProvider::SymbolProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QString SymbolProvider::address(const QString& name, const QColor& color)
{
    const QString rgba = QStringLiteral("%1%2%3%4")
                             .arg(color.red(), 2, 16, QLatin1Char('0'))
                             .arg(color.green(), 2, 16, QLatin1Char('0'))
                             .arg(color.blue(), 2, 16, QLatin1Char('0'))
                             .arg(color.alpha(), 2, 16, QLatin1Char('0'));
    return QStringLiteral("image://%1/%2/%3").arg(QLatin1String(providerId), validName(name) ? name : QString(), rgba);
}

bool SymbolProvider::exists(const QString& name)
{
    return validName(name) && QFile::exists(resourcePath(name));
}

QImage SymbolProvider::draw(const QString& name, const QColor& color, QSize pixels)
{
    if (pixels.isEmpty())
        pixels = QSize(48, 48);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!exists(name))
        return image;
    QSvgRenderer renderer(resourcePath(name));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

QImage SymbolProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    QColor color(Qt::black);
    if (slash >= 0) {
        const QString hex = id.mid(slash + 1);
        bool ok = false;
        const uint v = hex.toUInt(&ok, 16);
        if (ok && hex.size() == 8)
            color = QColor(int(v >> 24) & 0xFF, int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF);
    }
    // Cap the picture so a binding mistake cannot ask for a huge allocation.
    const QSize pixels = requestedSize.isValid() ? requestedSize.boundedTo(QSize(1024, 1024)) : QSize(48, 48);
    QImage image = draw(name, color, pixels);
    if (size)
        *size = image.size();
    return image;
}
