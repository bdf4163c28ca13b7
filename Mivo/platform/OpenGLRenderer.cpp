#include "platform/OpenGLRenderer.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace OpenGLRenderer {

QString name()
{
    // Without a kernel graphics device every OpenGL here is Mesa's software one; making a context to be told so
    // costs more than a tenth of a second.
    if (QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System).isEmpty())
        return QStringLiteral("no graphics device (/dev/dri)");
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString result = text ? QString::fromLatin1(text) : QString();
    context.doneCurrent();
    return result;
}

bool isSoftware(const QString& rendererName)
{
    if (rendererName.isEmpty())
        return true;
    for (const char* word : {"no graphics device", "llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (rendererName.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace OpenGLRenderer
