#pragma once
// Which application a Linux process, window or audio client is, named by the application ids that the logs,
// the settings and the library use ("us.zoom.xos", "org.chromium.Chromium"). Linux names (executables, window
// classes, desktop ids) map onto those ids; applications without a Linux build keep their ids and never match.
// Thread rule: any thread; the table is constant.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class ProcessTable;

namespace CallIdentity {

struct Entry {
    QString id;
    // Executable base names, window classes (instance or class, compared without case) and desktop ids
    // (with or without ".desktop", as "application.id" or a sandbox's app id gives them).
    QStringList executables;
    QStringList windowClasses;
    QStringList desktopIds;
};

// The whole table, in a fixed order.
[[nodiscard]] const std::vector<Entry>& table();

[[nodiscard]] std::optional<QString> forExecutable(const QString& name);
[[nodiscard]] std::optional<QString> forWindowClass(const QString& instance, const QString& className);
[[nodiscard]] std::optional<QString> forDesktopId(const QString& desktopId);

// The id of a process: its own executable's entry; else the entry of its nearest ancestor (at most 8 up), as a
// helper of it (the entry's id + ".helper", which the ownership rule counts as that application's); else none.
// `resolvedPid` is set to the pid whose executable matched.
[[nodiscard]] std::optional<QString> forProcess(const ProcessTable& processes, qint64 pid, qint64* resolvedPid = nullptr);

} // namespace CallIdentity
