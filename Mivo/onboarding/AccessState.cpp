#include "onboarding/AccessState.h"

#include "services/Notifier.h"

#include <QPointer>

AccessState::AccessState(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

AccessState::AccessState(Notifier* notifier, QObject* parent) : AccessState(hooksOf(notifier), parent) {}

AccessState::Hooks AccessState::hooksOf(Notifier* notifier)
{
    QPointer<Notifier> weak(notifier);
    Hooks h;
    h.check = [weak](std::function<void(Permissions::State)> done) {
        if (!weak)
            return;
        weak->authorization([done = std::move(done)](Notifier::Permission p) {
            done(p == Notifier::Permission::granted  ? Permissions::State::granted
                 : p == Notifier::Permission::denied ? Permissions::State::denied
                                                     : Permissions::State::needed);
        });
    };
    h.ask = [weak](std::function<void()> done) {
        if (!weak)
            return;
        weak->requestPermission();
        done();
    };
    return h;
}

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
