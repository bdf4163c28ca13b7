#include "onboarding/AccessRequests.h"

#include "base/LogCategories.h"
#include "calendarmodel/CalendarModel.h"
#include "google/PeopleImages.h"
#include "services/CalendarServicing.h"
#include "services/GoogleServicing.h"
#include "services/PermissionsWatching.h"

AccessRequests::AccessRequests(PermissionsWatching& permissions, CalendarServicing& calendar, GoogleServicing& google,
                               QObject* parent)
    : QObject(parent), m_watcher(permissions.watcher()), m_calendar(calendar), m_google(google)
{
    if (m_watcher)
        m_watcher->setServiceAsker(this);
}

AccessRequests::~AccessRequests()
{
    if (m_watcher)
        m_watcher->setServiceAsker(nullptr);
}

void AccessRequests::grant(Permissions::Kind kind)
{
    if (!m_watcher) {
        qCInfo(lcPermissions).noquote() << QStringLiteral("no permission watcher — %1 not asked for").arg(Permissions::rawValue(kind));
        return;
    }
    m_watcher->request(kind);
}

void AccessRequests::grant(const QString& kind)
{
    if (const auto k = Permissions::kindFrom(kind))
        grant(*k);
}

QCoro::Task<bool> AccessRequests::requestContacts()
{
    PeopleImages* people = m_google.clients().people;
    if (!people)
        co_return false;
    QPointer<AccessRequests> self(this);
    const bool granted = co_await people->requestAccess();
    if (!self)
        co_return false;
    // Photos recorded as missing are looked for again, now with the address books.
    if (granted)
        people->retryMisses();
    co_return granted;
}

void AccessRequests::askService(Permissions::Kind kind)
{
    if (kind == Permissions::Kind::calendar) {
        if (CalendarModel* calendar = m_calendar.calendarModel())
            calendar->grantCalendarAccess();
        answered(kind);
        return;
    }
    [](QPointer<AccessRequests> self, Permissions::Kind kind) -> QCoro::Task<> {
        co_await self->requestContacts();
        if (self)
            self->answered(kind);
    }(this, kind);
}

void AccessRequests::answered(Permissions::Kind kind)
{
    if (m_watcher)
        m_watcher->serviceAnswered(kind);
}
