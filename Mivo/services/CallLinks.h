#pragma once
// Opening a meeting's call link to join it by hand (the meeting page's Join): through the calendar model, which
// adds the signed-in Google account on Google's own pages and gives up a tab still waiting for the browser first;
// without a calendar model only a web address is handed to the desktop's browser, and a link nothing opened says
// so on the status line. An empty or malformed link opens nothing and says nothing.
//
// Basic usage (the application model, when the page asks to join):
//     CallLinks::openToJoin(meeting->url(), calendar, account, statusLine);
//     island.arm(meeting, true);
//
// Thread rule: main thread only.
#include <QString>

class CalendarServicing;
class GoogleAccountState;
class StatusLine;

namespace CallLinks {

void openToJoin(const QString& link, CalendarServicing& calendar, const GoogleAccountState& account, StatusLine& status);

} // namespace CallLinks
