// The capture service following the default input: a watch of the sound server's defaults, 0.4 s of settling,
// and the running stream's microphone moved to the new default input.
#include "capture/CaptureService.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "preferences/DesktopTexts.h"

namespace {
constexpr qint64 kSettlingMs = 400;
bool followsChanges(const CaptureState& state)
{
    return state.kind() == CaptureState::Kind::recording || state.kind() == CaptureState::Kind::paused;
}
} // namespace

std::optional<AudioDevice> CaptureService::defaultInput() const
{
    auto input = m_audio->defaultInput();
    if (input && input->name.isEmpty())
        input->name = QStringLiteral("your ") + DesktopTexts::computer() + QStringLiteral("'s microphone");
    return input;
}

void CaptureService::watchDefaultInput()
{
    if (m_inputListener)
        return;
    const auto input = m_audio->defaultInput();
    m_lastDefaultInput = input ? std::optional<QString>(input->uid) : std::nullopt;
    // The server reports every change of its defaults (the output too); only a new default input is a change of
    // microphone.
    m_inputListener = m_audio->watchServer([this] {
        const auto now = m_audio->defaultInput();
        const std::optional<QString> uid = now ? std::optional<QString>(now->uid) : std::nullopt;
        if (uid == m_lastDefaultInput)
            return;
        m_lastDefaultInput = uid;
        inputChanged(QStringLiteral("the ") + DesktopTexts::computer() + QStringLiteral("'s input changed"));
    });
}

void CaptureService::unwatchDefaultInput() { m_inputListener.reset(); }

void CaptureService::inputChanged(const QString& reason)
{
    if (!followsChanges(m_state))
        return;
    if (m_micRebind)
        TimeSource::shared().cancel(m_micRebind);
    m_micRebind = TimeSource::shared().schedule(kSettlingMs, [this, reason] {
        m_micRebind = 0;
        if (followsChanges(m_state))
            rebindMic(reason);
    });
}

void CaptureService::rebindMic(const QString& reason)
{
    const auto input = defaultInput();
    if (!input) {
        qCInfo(lcCapture).noquote() << reason + QStringLiteral(" — and ") + DesktopTexts::thisComputer() + QStringLiteral(" has no mic now");
        return;
    }
    const bool same = m_currentMicUID && *m_currentMicUID == input->uid;
    qCInfo(lcCapture).noquote() << reason + QStringLiteral(" — mic is ") + input->name + (same ? QString() : QStringLiteral(" (new)"));
    if (!m_stream || !m_streamConfig)
        return;
    m_streamConfig->captureMicrophone = true;
    m_streamConfig->microphoneCaptureDeviceID = input->uid;
    try {
        m_stream->updateConfiguration(*m_streamConfig);
    } catch (const MivoError& error) {
        qCWarning(lcCapture).noquote() << QStringLiteral("couldn't move the take to ") + input->name + QStringLiteral(" — ") + error.message();
        return;
    }
    m_currentMicUID = input->uid;
    if (m_withoutMicrophone) {
        // The take began without a microphone and records one from now on; its silence is judged from here.
        m_withoutMicrophone = false;
        m_lastMicBufferAt = now();
        m_micSilenceWarned = false;
    }
    if (!same && onMicChanged)
        onMicChanged(input->name);
}
