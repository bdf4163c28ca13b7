#pragma once
// The desktop's secret store (the Secret Service on the session bus, through QtKeychain): small secrets kept
// by service and account, never in a plain file.
//
// Thread rule: main thread only; each operation completes on the main thread.
#include <QCoroTask>
#include <QString>
#include <optional>

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or none when there is no item, the item is not text, or the store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString account) = 0;
    // Stores `value`, replacing an earlier item in place: when the write fails the earlier item stays as it was.
    // True when the store accepted it.
    virtual QCoro::Task<bool> write(QString service, QString account, QString value) = 0;
    // Removes the item. True when no such item is there afterwards (removed, or there was none); false when the
    // store refused or could not be reached, and the item may still be there.
    virtual QCoro::Task<bool> remove(QString service, QString account) = 0;
};

// The Secret Service through QtKeychain, with its plain-file fallback switched off.
class KeychainSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override;
    QCoro::Task<bool> write(QString service, QString account, QString value) override;
    QCoro::Task<bool> remove(QString service, QString account) override;
};
