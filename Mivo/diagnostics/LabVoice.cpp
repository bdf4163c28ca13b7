#include "diagnostics/LabVoice.h"

#include "base/Log.h"
#include "base/AppVariant.h"
#include "base/XdgFolders.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace {
LabVoice* g_listener = nullptr;
}

void LabVoice::listen() { listen({AppVariant::isOwner(), {}}); }

void LabVoice::listen(const Options& options)
{
    if (!options.owner || g_listener)
        return;
    const QString folder =
        options.labFolder.isEmpty() ? QDir(XdgFolders::home()).filePath(QStringLiteral("mivo-lab")) : options.labFolder;
    g_listener = new LabVoice(folder);
    QDBusConnection::sessionBus().connect(QString(), QString(), QString::fromLatin1(interface),
                                          QString::fromLatin1(member), g_listener, SLOT(onLabPlay(QString)));
}

bool LabVoice::listening() { return g_listener != nullptr; }

std::optional<QString> LabVoice::accepted(const QString& path, const QString& labFolder)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString lab = QFileInfo(labFolder).canonicalFilePath();
    const QFileInfo file(path);
    const QString resolved = file.canonicalFilePath(); // empty when the file does not exist
    if (lab.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isFile())
        return std::nullopt;
    if (!resolved.startsWith(lab + QLatin1Char('/')))
        return std::nullopt;
    if (QFileInfo(QDir::cleanPath(path)).suffix() != QLatin1String("wav") || QFileInfo(resolved).suffix() != QLatin1String("wav"))
        return std::nullopt;
    return resolved;
}

LabVoice::LabVoice(QString labFolder, QObject* parent) : QObject(parent), m_labFolder(std::move(labFolder)) {}

LabVoice::~LabVoice() = default;

void LabVoice::onLabPlay(const QString& path)
{
    if (const auto file = accepted(path, m_labFolder))
        play(*file);
}

void LabVoice::play(const QString& path)
{
    auto player = std::make_unique<QSoundEffect>();
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
    m_player = std::move(player); // the previous one stops as it goes
    m_lastPlayed = QFileInfo(path).fileName();
    Log::write(QStringLiteral("lab: played ") + m_lastPlayed);
}
