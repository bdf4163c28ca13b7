#pragma once
#include "preferences/Settings.h"

#include <QObject>
#include <functional>
#include <optional>

class StatusLine;

// The settings record of this run, the one every page and service reads and changes. A change may be refused
// (the application refuses one combination for two shortcuts; the status line says why); an accepted change is
// saved when the run keeps its settings, and holds in memory for the run even when the save fails.
//
//     settings.edit([](Settings& s) { s.darkMode = true; });  // changed(previous) when the record differs
//
// Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
public:
    struct Options {
        Settings initial;
        // Writes every accepted change to the settings file.
        bool persist = false;
        // Where a refusal or a failed save is reported; none: not reported.
        StatusLine* status = nullptr;
        // Why `next` may not replace `now`, or none.
        std::function<std::optional<QString>(const Settings& next, const Settings& now)> refusal;
    };

    explicit AppSettings(Options options, QObject* parent = nullptr);

    [[nodiscard]] const Settings& current() const { return m_settings; }
    [[nodiscard]] bool persists() const { return m_options.persist; }
    // Takes `settings` unless refused; the clock follows its 12- or 24-hour choice either way it is taken.
    void set(const Settings& settings);
    // The record as `change` leaves a copy of it.
    template <typename Change> void edit(Change&& change)
    {
        Settings next = m_settings;
        change(next);
        set(next);
    }

signals:
    // The record differs from `previous`; it is saved (when the run keeps its settings) once every receiver ran.
    void changed(const Settings& previous);

private:
    Options m_options;
    Settings m_settings;
};
