/*
 * Derives the build's variant from the linked-in identifier: identifier, then owner or not, then
 * name, each kept after its first use. Any identifier but the exact owner one, even an empty one,
 * gives "Mivo".
 */
#include "base/AppVariant.h"

namespace AppVariant {

bool isOwnerIdentifier(const QString& identifier) { return identifier == QLatin1String(ownerIdentifier); }

QString nameFor(bool owner) { return owner ? QStringLiteral("Mivo Owner") : QStringLiteral("Mivo"); }

QString bundleIdentifier()
{
    static const QString id = QString::fromUtf8(mivoApplicationIdentifier ? mivoApplicationIdentifier : "");
    return id;
}

bool isOwner()
{
    static const bool owner = isOwnerIdentifier(bundleIdentifier());
    return owner;
}

QString name()
{
    static const QString n = nameFor(isOwner());
    return n;
}

} // namespace AppVariant
