#pragma once
// The desktop's address books, read for the photo of a person found by e-mail.
//
// Thread rule: main thread only; each operation completes on the main thread (the look-up itself may run
// elsewhere).
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

class AddressBook {
public:
    virtual ~AddressBook() = default;
    // Whether the address books may be read now: for the desktop's books, a reachable source.
    [[nodiscard]] virtual bool authorized() const = 0;
    // Asks for access (or looks for a reachable source again); true when authorised afterwards.
    virtual QCoro::Task<bool> requestAccess() = 0;
    // The photo bytes of the first contact with that e-mail: its full picture, else its thumbnail; none for no
    // contact, no picture or a failed look-up.
    virtual QCoro::Task<std::optional<QByteArray>> photoData(QString email) = 0;
};
