/*
 * Asks for desktop permissions through the watcher, handing it the calendar and contacts requests
 * that only the model can carry out.
 */
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"
#include "base/LogCategories.h"

#include <QPointer>

QObject* AppModel::permissionsObject() const { return permissions().watcher(); }

void AppModel::grant(Permissions::Kind kind)
{
    Permissions* watcher = permissions().watcher();
    if (!watcher) {
        qCInfo(lcPermissions).noquote() << QStringLiteral("no permission watcher — %1 not asked for").arg(Permissions::rawValue(kind));
        return;
    }
    QPointer<AppModel> self(this);
    Permissions::AccessRequest calendarAccess = [self](std::function<void()> done) {
        if (!self)
            return;
        // Without a calendar model nothing is asked, yet the watcher is still told the step is
        // done.
        if (CalendarModel* calendar = self->calendar().calendarModel())
            calendar->grantCalendarAccess();
        done();
    };
    Permissions::AccessRequest contactsAccess = [self](std::function<void()> done) {
        if (!self)
            return;
        // Granted or refused, the answer is dropped here; the watcher only learns that the request
        // ended.
        self->grantContactsAccess([done](bool) { done(); });
    };
    watcher->request(kind, std::move(calendarAccess), std::move(contactsAccess));
}

void AppModel::grant(const QString& kind)
{
    // A name that matches no kind is ignored.
    if (const auto k = Permissions::kindFrom(kind))
        grant(*k);
}
