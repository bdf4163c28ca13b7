#include "services/AppSettings.h"

#include "preferences/DisplayLabels.h"
#include "platform/UserDefaults.h"
#include "services/StatusLine.h"

#include <QPointer>

AppSettings::AppSettings(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_settings(m_options.initial)
{
}

void AppSettings::set(const Settings& settings)
{
    if (m_options.refusal) {
        if (const std::optional<QString> why = m_options.refusal(settings, m_settings)) {
            if (m_options.status)
                m_options.status->setStatus(StatusMessage::error(*why));
            return;
        }
    }
    const Settings previous = m_settings;
    m_settings = settings;
    Clock::setUse24Hour(m_settings.use24HourTime);
    if (m_settings == previous)
        return;
    emit changed(previous);
    // Saved after everyone has followed the change, so that a failed save is the last word on the status line; the
    // change holds in memory for this run either way. The file is written off this thread: a failure is told once
    // its write ended.
    if (!m_options.persist)
        return;
    const auto failed = [status = QPointer<StatusLine>(m_options.status)] {
        if (status)
            status->setStatus(StatusMessage::error(QStringLiteral("Couldn't save your settings. Check that ~/.config can be written.")));
    };
    if (!m_settings.save()) {
        failed();
        return;
    }
    UserDefaults::standard().whenWritten([failed](bool written) {
        if (!written)
            failed();
    });
}
