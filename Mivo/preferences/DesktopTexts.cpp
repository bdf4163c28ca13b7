#include "preferences/DesktopTexts.h"

namespace DesktopTexts {

QString computer() { return QStringLiteral("computer"); }
QString thisComputer() { return QStringLiteral("this ") + computer(); }
QString settingsApp() { return QStringLiteral("Settings"); }
QString filesApp() { return QStringLiteral("Files"); }
QString commandKey() { return QStringLiteral("Ctrl"); }
QString keyring() { return QStringLiteral("keyring"); }

} // namespace DesktopTexts
