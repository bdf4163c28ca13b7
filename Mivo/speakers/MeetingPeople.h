#pragma once
// The signed-in user among a meeting's people: the account as the meeting's texts and the speaker naming know it,
// the meeting's other people, and whether a name shown on the meeting page or a transcript line means the user.
// Pure functions over library records.
//
// Thread rule: main thread only (they read library records); `isYou` is any thread.
#include "library/Models.h"

#include <QString>
#include <optional>
#include <vector>

// The signed-in account as these rules need it (none when signed out).
struct MailAccount {
    QString email;
    std::optional<QString> name;
    // The name when not empty, else the e-mail before "@", else the whole e-mail.
    [[nodiscard]] QString displayName() const;
};

namespace MeetingPeople {

// The meeting's people other than the signed-in user, sorted by display name.
[[nodiscard]] std::vector<Person*> others(const Meeting& meeting, const std::optional<MailAccount>& account);
// The first word of the account's name; none when signed out, without a name, or when the name is an address.
[[nodiscard]] std::optional<QString> myFirstName(const std::optional<MailAccount>& account);
// Whether a shown name means the user: "you" (any letter case, the whole name or its first word), or a first word
// equal to the user's first name of three letters or more, or one letter longer or shorter than it at the end
// when the shorter of the two has four letters or more.
[[nodiscard]] bool isYou(const QString& name, const std::optional<QString>& firstName);

} // namespace MeetingPeople
