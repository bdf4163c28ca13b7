#pragma once
// Test double of the Trash: a plain folder, optionally refusing every move.
//
// Thread rule: any thread; each call works on the file system synchronously.
#include "platform/Trash.h"

#include <vector>

class FakeTrash final : public Trash {
public:
    explicit FakeTrash(QString folder) : m_folder(std::move(folder)) {}
    Result moveToTrash(const QString& path) override;
    Result renameInTrash(const QString& trashedPath, const QString& newName) override;
    [[nodiscard]] bool isTaken(const QString& trashedPath, const QString& name) const override;
    bool refuse = false;
    std::vector<QString> moved; // the original paths, in call order

private:
    QString m_folder;
};
