#include "ui/ViewEngine.h"

#include "ui/RemotePicture.h"
#include "ui/SymbolProvider.h"

#include <QQmlEngine>

namespace ViewEngine {

void prepare(QQmlEngine& engine)
{
    // The modules live in the resources; Qt 6.4 does not look there by itself.
    const QString modules = QStringLiteral("qrc:/qt/qml");
    if (!engine.importPathList().contains(modules))
        engine.addImportPath(modules);
    // Every engine gets its own providers.
    if (!engine.imageProvider(QLatin1String(SymbolProvider::providerId)))
        engine.addImageProvider(QLatin1String(SymbolProvider::providerId), new SymbolProvider);
    if (!engine.imageProvider(QLatin1String(RemotePicture::providerId)))
        engine.addImageProvider(QLatin1String(RemotePicture::providerId), new RemotePicture);
}

} // namespace ViewEngine
