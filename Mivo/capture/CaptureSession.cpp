// The recording's state the views read, and the take's ticker.
#include "capture/CaptureSession.h"

#include <QPointer>

CaptureSession::CaptureSession(QObject* parent) : QObject(parent) {}

CaptureSession::~CaptureSession() { stopTicker(); }

void CaptureSession::setRecordingMeeting(Meeting* meeting)
{
    if (meeting == m_recordingMeeting)
        return;
    m_recordingMeeting = meeting;
    emit recordingMeetingChanged();
}

void CaptureSession::setCaptureRecovery(const std::optional<CaptureRecovery>& recovery)
{
    if (recovery == m_captureRecovery)
        return;
    m_captureRecovery = recovery;
    emit captureRecoveryChanged();
}

void CaptureSession::setRecordingElapsed(const QString& text)
{
    if (text == m_recordingElapsed)
        return;
    m_recordingElapsed = text;
    emit recordingElapsedChanged();
}

void CaptureSession::setCaptureLevels(const std::vector<double>& levels)
{
    if (levels == m_captureLevels)
        return;
    m_captureLevels = levels;
    emit captureLevelsChanged();
}

void CaptureSession::setStarting(bool starting)
{
    if (starting == m_starting)
        return;
    m_starting = starting;
    emit captureChanged();
}

void CaptureSession::setMicrophoneLimited(bool limited)
{
    if (limited == m_microphoneLimited)
        return;
    m_microphoneLimited = limited;
    emit captureChanged();
}

void CaptureSession::setScreenLimited(bool limited)
{
    if (limited == m_screenLimited)
        return;
    m_screenLimited = limited;
    emit captureChanged();
}

void CaptureSession::setTranscriptWaitsForModel(bool waits)
{
    if (waits == m_transcriptWaitsForModel)
        return;
    m_transcriptWaitsForModel = waits;
    emit captureChanged();
}

void CaptureSession::setJustSaved(Meeting* meeting)
{
    if (meeting == m_justSaved)
        return;
    m_justSaved = meeting;
    emit captureChanged();
}

void CaptureSession::startTicker(std::function<double()> elapsed, std::function<double()> level)
{
    stopTicker();
    QPointer<CaptureSession> self(this);
    m_ticker = TimeSource::shared().repeat(90, [self, elapsed = std::move(elapsed), level = std::move(level)] {
        if (!self)
            return;
        self->setRecordingElapsed(elapsedText(elapsed()));
        self->setCaptureLevels(pushLevel(self->m_captureLevels, level()));
    });
}

void CaptureSession::stopTicker()
{
    if (m_ticker)
        TimeSource::shared().cancel(m_ticker);
    m_ticker = 0;
}

QString CaptureSession::elapsedText(double seconds)
{
    const qint64 s = seconds > 0 ? static_cast<qint64>(seconds) : 0;
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
}

std::vector<double> CaptureSession::pushLevel(std::vector<double> levels, double level)
{
    levels.push_back(level);
    while (levels.size() > 5)
        levels.erase(levels.begin());
    return levels;
}
