#pragma once
// Address books in memory: photo bytes by lower-cased e-mail, an authorisation the test sets, counted look-ups.
#include "platform/AddressBook.h"

#include <map>

class FakeAddressBook final : public AddressBook {
public:
    [[nodiscard]] bool authorized() const override { return isAuthorized; }
    QCoro::Task<bool> requestAccess() override
    {
        ++requests;
        isAuthorized = grantOnRequest;
        co_return grantOnRequest;
    }
    QCoro::Task<std::optional<QByteArray>> photoData(QString email) override
    {
        ++lookups;
        const auto it = photos.find(email);
        co_return it == photos.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    bool isAuthorized = false;
    bool grantOnRequest = false;
    std::map<QString, QByteArray> photos;
    int lookups = 0;
    int requests = 0;
};
