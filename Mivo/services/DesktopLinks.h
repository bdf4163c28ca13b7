#pragma once
#include "platform/DesktopOpener.h"
#include "services/LinkOpening.h"

#include <QPointer>

class CalendarServicing;
class GoogleAccountState;
class StatusLine;

// The desktop's link opening: a call link through the calendar model, in the browser of the signed-in account
// (the default browser when there is no calendar model); every other address with the desktop's default
// application (xdg-open), which says when nothing on this computer opens it: that is told on the status line, with
// what the user can do, and logged.
//
// Thread rule: main thread only. The calendar services and the account's state outlive it.
class DesktopLinks final : public LinkOpening {
public:
    DesktopLinks(CalendarServicing& calendar, const GoogleAccountState& account, StatusLine* status = nullptr,
                 DesktopOpener::Options opener = {})
        : m_calendar(calendar), m_account(account), m_status(status), m_opener(std::move(opener))
    {
    }
    void openJoinLink(const QUrl& link) override;
    bool openExternally(const QUrl& address) override;

    // The status line's words when an address did not open; empty when it did.
    [[nodiscard]] static QString openFailedText(const QUrl& address, DesktopOpener::Outcome outcome);
    // The words when a file could be shown neither in the file manager nor by opening its folder.
    [[nodiscard]] static QString showFailedText(const QString& path);

private:
    CalendarServicing& m_calendar;
    const GoogleAccountState& m_account;
    QPointer<StatusLine> m_status;
    DesktopOpener::Options m_opener;
};
