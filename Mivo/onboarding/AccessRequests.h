#pragma once
// The application's permission requests: one permission asked for the way every set-up surface asks (the first
// run's rows, the settings page's, the set-up card, a paste that found accessibility off), through the one
// watcher; the calendars are asked of the calendar service and the address books of the people photos, the
// watcher's two service askings (the desktop shows no prompt for either).
//
//     AccessRequests access(permissions, calendar, google);  // the watcher's service asker from then on
//     access.grant(Permissions::Kind::contacts);             // granted: photos recorded as missing are looked for again
//
// Thread rule: main thread only.
#include "onboarding/Permissions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class CalendarServicing;
class GoogleServicing;
class PermissionsWatching;

class AccessRequests final : public QObject, public Permissions::ServiceAsker {
    Q_OBJECT
public:
    // None of them is owned; the calendar and Google services outlive the object.
    AccessRequests(PermissionsWatching& permissions, CalendarServicing& calendar, GoogleServicing& google,
                   QObject* parent = nullptr);
    ~AccessRequests() override;

    // Asks for one permission; without a watcher (the permissions are a stand-in) nothing is asked and the log
    // says so.
    void grant(Permissions::Kind kind);
    // The same by the kind's raw value ("screenRecording"); an unknown name does nothing.
    void grant(const QString& kind);
    // Asks for the desktop's address books; when granted, the photos recorded as missing are looked for again.
    // Whether they were granted (false without people photos).
    QCoro::Task<bool> requestContacts();

    // The watcher's calendar or contacts request: the service asks, then the watcher reads the states again.
    void askService(Permissions::Kind kind) override;

private:
    void answered(Permissions::Kind kind);

    QPointer<Permissions> m_watcher;
    CalendarServicing& m_calendar;
    GoogleServicing& m_google;
};
