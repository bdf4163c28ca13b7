/*
 * Each request is recorded, even one set to fail, and answered through the callback before notify
 * returns.
 */
#include "doubles/FakeNotifications.h"

#include "base/Log.h"

void FakeNotifications::notify(const Request& request, std::function<void(const Posted&)> done)
{
    posted.push_back(request);
    Log::write(QStringLiteral("notify (fake): nothing is shown on screen"));
    // A refused post uses up no id.
    if (failPosts)
        done(Posted{std::nullopt, QStringLiteral("The notification service refused it.")});
    else
        done(Posted{m_next++, {}});
}

void FakeNotifications::queryAvailable(std::function<void(bool)> done) { done(available); }
