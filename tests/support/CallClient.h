#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>
#include <cmath>

// A call client as the call detector knows one: a program named "zoom" playing into the call and reading the
// microphone (a copy of the sound server's own client, so the server reads that name).
class CallClient {
public:
    explicit CallClient(const QString& folder)
    {
        const QString pacat = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("pacat"))).canonicalFilePath();
        const QString zoom = QDir(folder).filePath(QStringLiteral("zoom"));
        const QString tone = QDir(folder).filePath(QStringLiteral("call.raw"));
        QFile raw(tone);
        if (pacat.isEmpty() || !QFile::copy(pacat, zoom) || !raw.open(QIODevice::WriteOnly))
            return;
        QFile::setPermissions(zoom, QFile::permissions(zoom) | QFileDevice::ExeOwner);
        QByteArray samples(48000 * 2 * 90, Qt::Uninitialized); // 90 s of a 440 Hz tone
        for (int i = 0; i < 48000 * 90; ++i)
            qToLittleEndian<qint16>(qint16(6000 * std::sin(2 * M_PI * 440 * i / 48000.0)), samples.data() + 2 * i);
        raw.write(samples);
        raw.close();
        const QStringList format{QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")};
        m_play.start(zoom, QStringList{QStringLiteral("--playback")} + format + QStringList{tone});
        m_record.setStandardOutputFile(QProcess::nullDevice());
        m_record.start(zoom, QStringList{QStringLiteral("--record")} + format);
        ok = m_play.waitForStarted() && m_record.waitForStarted();
    }
    ~CallClient()
    {
        for (QProcess* p : {&m_play, &m_record}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    bool ok = false;

private:
    QProcess m_play;
    QProcess m_record;
};
