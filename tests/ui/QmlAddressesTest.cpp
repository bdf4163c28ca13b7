// The views Loaders make from their files: every "qrc:/qt/qml/….qml" address a QML file of the tree writes names a
// file of the application's modules, and that file loads. Lint reads no address, so a misspelt one (or one naming
// the wrong module) would otherwise only show as a view that never appears.
#include "support/TestPaths.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>

namespace {

// Each address written in a QML file under Mivo/, with the first file that writes it ("window/Shell.qml").
std::map<QString, QString> writtenAddresses()
{
    static const QRegularExpression address(QStringLiteral("\"(qrc:/qt/qml/[^\"]+\\.qml)\""));
    std::map<QString, QString> found;
    for (const TestPaths::ViewFile& view : TestPaths::viewFiles())
        for (auto match = address.globalMatch(view.text); match.hasNext();)
            found.emplace(match.next().captured(1), view.name);
    return found;
}

QString loadError(QQmlEngine& engine, const QString& address)
{
    QQmlComponent component(&engine, QUrl(address), QQmlComponent::PreferSynchronous);
    if (component.isReady())
        return {};
    return component.isLoading() ? QStringLiteral("still loading") : component.errorString();
}

} // namespace

TEST(QmlAddresses, EachNamesAFileOfTheModulesThatLoads)
{
    const auto addresses = writtenAddresses();
    // The Shell's pages alone are seven; far fewer means the scan missed the tree.
    ASSERT_GT(addresses.size(), 30u);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    for (const auto& [address, writer] : addresses)
        EXPECT_EQ(loadError(engine, address), QString()) << writer.toStdString() << " names " << address.toStdString();

    // The check can fail: a file no module holds, and a view under another module's folder, do not load.
    EXPECT_NE(loadError(engine, QStringLiteral("qrc:/qt/qml/Mivo/Window/NoSuchView.qml")), QString());
    EXPECT_NE(loadError(engine, QStringLiteral("qrc:/qt/qml/Mivo/Settings/SearchSettingsGroup.qml")), QString());
}
