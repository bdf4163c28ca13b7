/*
 * Tells the signed-in user from the others in a meeting, by e-mail among its people and by first
 * name among shown names. `myFirstName` gives the word that `isYou` takes as its second argument.
 */
#include "speakers/MeetingPeople.h"

#include <algorithm>

QString MailAccount::displayName() const
{
    if (name && !name->isEmpty())
        return *name;
    // An "@" in first place has nothing before it, so such an address is returned whole.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 ? email.left(at) : email;
}

namespace MeetingPeople {
namespace {

QString firstWord(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

} // namespace

std::vector<Person*> others(const Meeting& meeting, const std::optional<MailAccount>& account)
{
    const QString mine = account ? account->email.toLower() : QString();
    std::vector<Person*> out;
    // Only the account's side is lowercased, so the match relies on the records holding lower-case
    // addresses. Without an account nobody is left out, not even a person with an empty address.
    for (Person* p : meeting.people()) {
        if (!account || p->email() != mine)
            out.push_back(p);
    }
    std::stable_sort(out.begin(), out.end(), [](Person* a, Person* b) { return a->displayName() < b->displayName(); });
    return out;
}

std::optional<QString> myFirstName(const std::optional<MailAccount>& account)
{
    if (!account || !account->name || account->name->isEmpty() || account->name->contains(QLatin1Char('@')))
        return std::nullopt;
    // A name of nothing but spaces has no first word and gives none.
    const QString first = firstWord(*account->name);
    return first.isEmpty() ? std::nullopt : std::optional(first);
}

bool isYou(const QString& name, const std::optional<QString>& firstName)
{
    const QString word = firstWord(name).toLower();
    if (word == QLatin1String("you") || name.toLower() == QLatin1String("you"))
        return true;
    if (firstName) {
        const QString first = firstName->toLower();
        // A first name of one or two letters does not match even when it is equal.
        if (first.size() > 2 && !word.isEmpty()) {
            if (first == word)
                return true;
            const QString& shorter = first.size() < word.size() ? first : word;
            const QString& longer = first.size() < word.size() ? word : first;
            // "Maria" and "Mari" match, as the shorter has four letters; "Anna" and "Ann" do not,
            // as it has three.
            if (longer.size() - shorter.size() == 1 && longer.startsWith(shorter))
                return shorter.size() > 3;
        }
    }
    return false;
}

} // namespace MeetingPeople
