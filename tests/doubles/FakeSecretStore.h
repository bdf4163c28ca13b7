#pragma once
// A secret store in memory that counts its calls and can refuse writes: `refuseWrites` makes every write fail
// (as without a Secret Service) and leaves the earlier item as it was.
#include "platform/SecretStore.h"

#include <map>
#include <utility>

class FakeSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override
    {
        ++reads;
        const auto it = items.find({service, account});
        co_return it == items.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<bool> write(QString service, QString account, QString value) override
    {
        ++writes;
        if (refuseWrites)
            co_return false;
        items[{service, account}] = value;
        co_return true;
    }
    QCoro::Task<> remove(QString service, QString account) override
    {
        ++removes;
        items.erase({service, account});
        co_return;
    }
    std::map<std::pair<QString, QString>, QString> items;
    bool refuseWrites = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;
};
