// The application model: access to the desktop's address books for people photos, and the settings sentence on
// where the photos come from.
#include "core/AppModel.h"

#include "google/PeopleImages.h"

#include <QPointer>

void AppModel::grantContactsAccess(std::function<void(bool)> done)
{
    PeopleImages* people = google().clients().people;
    if (!people) {
        if (done)
            done(false);
        return;
    }
    [](QPointer<AppModel> self, PeopleImages* people, std::function<void(bool)> done) -> QCoro::Task<> {
        const bool granted = co_await people->requestAccess();
        if (!self)
            co_return;
        // Photos recorded as missing are looked for again, now with the address books.
        if (granted)
            people->retryMisses();
        if (done)
            done(granted);
    }(QPointer<AppModel>(this), people, std::move(done));
}

QString AppModel::contactPhotoSource() const
{
    PeopleImages* people = google().clients().people;
    return ::contactPhotoSource(people && people->authorized(), people && people->googleAllowed());
}
