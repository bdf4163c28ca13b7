#pragma once
// The signed-in Google account as the rest of the application sees it. A plain value; any thread.
#include <QString>
#include <QStringList>
#include <optional>

struct GoogleAccount {
    QString email; // may be empty when the profile could not be read at a restore
    std::optional<QString> name;
    std::optional<QString> pictureAddress;

    // The name when it is not empty, else the e-mail's part before the first "@" (its first non-empty piece),
    // else the e-mail itself.
    [[nodiscard]] QString displayName() const
    {
        if (name && !name->isEmpty())
            return *name;
        const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? email : pieces.first();
    }

    bool operator==(const GoogleAccount&) const = default;
};
