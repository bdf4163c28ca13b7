// The application model: the update service's wiring and busy check.
#include "core/AppModel.h"

#include <QPointer>

// Connects the model to the update service it currently follows and tells that service whether the
// application is busy. The busy check is handed over as a callback, so capture, call and next
// meeting are read afresh at each asking.
void AppModel::setUpdates(Updates* updates)
{
    // Without this, setting the same service twice would show the main window twice for one
    // request.
    if (m_updates)
        disconnect(m_updates, nullptr, this, nullptr);
    m_updates = updates;
    if (!updates)
        return;
    followForSettingsPage();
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
