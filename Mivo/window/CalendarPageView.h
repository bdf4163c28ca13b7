#pragma once
// What the Calendar page shows: the next two weeks of meetings from every calendar, one row per meeting under
// its day's heading, with the time, length, calendar colour (green while it runs), title, platform, the
// "Prepared" mark, whether it can be joined, up to four faces and the wording of its removal. The rows come from
// the calendar model's shown days; without one (previews), from the window's calendar feed. Looking at a row
// never creates a library record. The page's buttons call the operations here.
//
// Texts from invitations are handed on as plain strings; the views show them as plain text.
//
// Thread rule: main thread only.
#include "calendar/CalendarMeeting.h"
#include "window/VariantRows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AppModel;
class CalendarModel;
class WindowModel;
// The `windowModel` property's type, complete for the meta-object only.
Q_MOC_INCLUDE("window/WindowModel.h")

class CalendarPageView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WindowModel* windowModel READ windowModel WRITE setWindowModel NOTIFY changed)
    Q_PROPERTY(VariantRows* rows READ rows CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool showSetupCard READ showSetupCard NOTIFY changed)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY changed)

public:
    explicit CalendarPageView(QObject* parent = nullptr);
    void setWindowModel(WindowModel* model);
    [[nodiscard]] WindowModel* windowModel() const;
    // The calendar model to show in place of the application's (tests over a real calendar model).
    void setCalendar(CalendarModel* calendar);

    [[nodiscard]] VariantRows* rows() const { return m_rows; }
    [[nodiscard]] bool empty() const { return m_rows->count() == 0; }
    [[nodiscard]] bool showSetupCard() const;
    [[nodiscard]] bool showEmptyState() const;

    Q_INVOKABLE void findTime();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void join(const QString& id);
    Q_INVOKABLE void remove(const QString& id);

signals:
    void changed();

private:
    [[nodiscard]] AppModel* app() const;
    [[nodiscard]] CalendarModel* calendar() const;
    [[nodiscard]] bool accessGranted() const;
    [[nodiscard]] std::vector<CalendarDay> days() const;
    [[nodiscard]] std::optional<CalendarMeeting> find(const QString& id) const;
    void follow();
    void refresh();

    QPointer<WindowModel> m_window;
    QPointer<CalendarModel> m_calendar;
    QList<QMetaObject::Connection> m_connections;
    VariantRows* m_rows;
};
