#pragma once
// The desktop's address books through Evolution Data Server: authorised while the source registry answers with
// at least one enabled address book; a photo is the first contact with that e-mail's picture (inline data, or
// a local file the contact points at).
//
// Thread rule: main thread only; the look-ups are synchronous calls to the address-book services.
#include "platform/AddressBook.h"

#include <memory>

class EdsAddressBook final : public AddressBook {
public:
    EdsAddressBook();
    ~EdsAddressBook() override;
    [[nodiscard]] bool authorized() const override { return m_authorized; }
    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<std::optional<QByteArray>> photoData(QString email) override;
    // The same look-up without the coroutine.
    std::optional<QByteArray> photoNow(const QString& email);

    struct Private;

private:
    bool connect();
    void openBooks();
    bool m_authorized = false;
    std::unique_ptr<Private> d;
};
