// The application model: the update service's wiring and busy check, and the update e-mails.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "core/ProductService.h"
#include "core/UpdateEmails.h"

#include <QPointer>

void AppModel::setUpdates(Updates* updates)
{
    if (m_updates)
        disconnect(m_updates, nullptr, this, nullptr);
    m_updates = updates;
    if (!updates)
        return;
    connect(updates, &Updates::showMainRequested, this, [this] { windows().showMain(); });
    connect(updates, &Updates::statusReported, this, [this](const StatusMessage& message, const std::optional<StatusLink>& link) {
        setStatus(message);
        if (link)
            m_statusLine->setStatusLink(link);
    });
}

Updates::Inputs AppModel::updateInputs()
{
    return Updates::Inputs{this, [this] { return updateBusyInputs(); }};
}

UpdateBusyInputs AppModel::updateBusyInputs() const
{
    return UpdateBusyInputs{capture().state(), calls().current().has_value(), calendar().nextMeeting()};
}

void AppModel::setUpdateEmailsState(bool busy, const std::optional<QString>& error)
{
    if (busy == m_updateEmailsBusy && error == m_updateEmailsError)
        return;
    m_updateEmailsBusy = busy;
    m_updateEmailsError = error;
    emit updateEmailsChanged();
}

void AppModel::setUpdateEmails(bool on, const QString& email)
{
    const QString address = (on ? email : m_settings.updateEmailAddress).trimmed().toLower();
    if (m_updateEmailsBusy)
        return;
    if (!UpdateEmails::isValid(address)) {
        setUpdateEmailsState(false, QStringLiteral("Enter a valid email address."));
        return;
    }
    setUpdateEmailsState(true, std::nullopt);
    UpdateEmails::Options options;
    options.endpoint = ProductService::endpoint(defaults(), QStringLiteral("/api/updates"));
    options.previewMode = m_options.previewMode;
    QPointer<AppModel> self(this);
    UpdateEmails::send(*m_network, options, on ? UpdateEmails::Action::subscribe : UpdateEmails::Action::unsubscribe,
                       address, [self, on, address](const QString& failure) {
                           if (!self)
                               return;
                           if (!failure.isEmpty()) {
                               qCWarning(lcUpdateEmails).noquote() << QStringLiteral("request failed");
                               self->setUpdateEmailsState(false, failure);
                               return;
                           }
                           Settings first = self->m_settings;
                           first.updateEmails = on;
                           self->setSettings(first);
                           Settings second = self->m_settings;
                           second.updateEmailAddress = on ? address : QString();
                           self->setSettings(second);
                           qCInfo(lcUpdateEmails).noquote() << (on ? QStringLiteral("subscribed") : QStringLiteral("unsubscribed"));
                           self->setUpdateEmailsState(false, self->m_updateEmailsError);
                       });
}
