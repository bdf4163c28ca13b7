#pragma once
#include <QString>

// Which of the two builds this process is. Fixed for the process; any thread.
//
// The application id (the bundle identifier of the original build) is compiled into one small translation
// unit that each executable links (public or owner), so both variants share every other object file.
namespace AppVariant {

inline constexpr const char* publicIdentifier = "example.mivo.mac";
inline constexpr const char* ownerIdentifier = "example.mivo.mac.owner";

// The application id this process was built with ("" when none).
QString bundleIdentifier();
// True when the application id is the owner build's.
bool isOwner();
// "Mivo Owner" for the owner build, else "Mivo": names the support folder and the log.
QString name();

// The rule itself, for any identifier.
bool isOwnerIdentifier(const QString& identifier);
QString nameFor(bool owner);

} // namespace AppVariant

// Defined by exactly one of the variant translation units linked into an executable.
extern const char* const mivoApplicationIdentifier;
