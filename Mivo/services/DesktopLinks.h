#pragma once
#include "services/LinkOpening.h"

class CalendarServicing;
class GoogleAccountState;

// The desktop's link opening: a call link through the calendar model, in the browser of the signed-in account
// (the default browser when there is no calendar model); every other address with the desktop's default
// application.
//
// Thread rule: main thread only. The calendar services and the account's state outlive it.
class DesktopLinks final : public LinkOpening {
public:
    DesktopLinks(CalendarServicing& calendar, const GoogleAccountState& account) : m_calendar(calendar), m_account(account) {}
    void openJoinLink(const QUrl& link) override;
    bool openExternally(const QUrl& address) override;

private:
    CalendarServicing& m_calendar;
    const GoogleAccountState& m_account;
};
