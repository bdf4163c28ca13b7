#include "onboarding/AccessState.h"

#include <QPointer>

AccessState::AccessState(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

void AccessState::refresh()
{
    if (!m_hooks.check)
        return;
    QPointer<AccessState> self(this);
    m_hooks.check([self](Permissions::State state) {
        if (!self)
            return;
        const bool changedAny = self->m_notifications != state || !self->m_checked;
        self->m_notifications = state;
        self->m_checked = true;
        if (changedAny)
            emit self->changed();
    });
}

void AccessState::request()
{
    if (m_notifications == Permissions::State::denied) {
        if (m_hooks.openPane)
            m_hooks.openPane(SystemSettings::Pane::notifications);
        else
            SystemSettings::open(SystemSettings::Pane::notifications);
        return;
    }
    if (!m_hooks.ask) {
        refresh();
        return;
    }
    QPointer<AccessState> self(this);
    m_hooks.ask([self] {
        if (self)
            self->refresh();
    });
}
