#pragma once
// What the system says of a running process: its executable's name and its parent. Thread rule: any thread;
// nothing is shared between calls.
#include <QString>
#include <optional>

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // The base name of the process's executable ("chrome", "zoom"); empty when the process is gone or hidden.
    [[nodiscard]] virtual QString executable(qint64 pid) const = 0;
    // The parent's id; none for the first process, a gone process or one whose parent cannot be read.
    [[nodiscard]] virtual std::optional<qint64> parent(qint64 pid) const = 0;
};

// Linux's /proc.
class ProcProcessTable final : public ProcessTable {
public:
    [[nodiscard]] QString executable(qint64 pid) const override;
    [[nodiscard]] std::optional<qint64> parent(qint64 pid) const override;
};
