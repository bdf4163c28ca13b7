#pragma once
// One crash or freeze report as it is stored, shown and uploaded, with the texts derived from it (signature,
// title, readable text), the scrubbing of user names, and the facts about this computer every report carries.
//
// Thread rule: the record and its builders are plain values and pure functions, usable on any thread; CrashFacts
// reads the system and the user defaults, which any thread may read.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class UserDefaults;

struct CrashReport {
    enum class Kind { crash, freeze };
    // How "date" is written: freeze-report files hold seconds since 2001-01-01 UTC, the upload an ISO 8601 text.
    enum class DateForm { referenceSeconds, iso8601 };

    QString id;
    Kind kind = Kind::crash;
    QDateTime date;
    QString version;
    QString build;
    QString macOS; // the system's name and version (the distribution on Linux); the key stays for the server
    QString mac;   // the machine's model
    int memoryGB = 0;
    std::optional<QString> exception;
    std::optional<QString> message;
    std::optional<double> seconds;
    std::optional<bool> recovered;
    QStringList frames;
    QString signature;
    QString title;
    std::optional<qint32> pid;

    bool operator==(const CrashReport&) const = default;

    // The sixteen keys in field order; absent optionals are left out.
    [[nodiscard]] QByteArray toJson(DateForm form) const;
    [[nodiscard]] QJsonObject toJsonObject(DateForm form) const;
    // None when a required key is missing or of the wrong type; optional keys may be missing or null.
    [[nodiscard]] static std::optional<CrashReport> fromJson(const QByteArray& json, DateForm form);
    [[nodiscard]] static std::optional<CrashReport> fromJsonObject(const QJsonObject& object, DateForm form);

    // The report as readable lines (the prompt and the crash check show it).
    [[nodiscard]] QString text() const;

    [[nodiscard]] static QString scrub(const QString& text, int limit);
    [[nodiscard]] static QString makeSignature(Kind kind, const std::optional<QString>& exception,
                                           const QStringList& frames);
    [[nodiscard]] static QString makeTitle(const std::optional<QString>& exception, const QStringList& frames);
    [[nodiscard]] static QString stripOffset(const QString& frame);
    // A C++ symbol ("_Z…") as its readable name; any other symbol, or one that does not decode, as given.
    [[nodiscard]] static QString demangle(const QString& symbol);
    [[nodiscard]] static bool isOwnFrame(const QString& frame);
    [[nodiscard]] static QString kindText(Kind kind);
};

// Facts about this installation, this computer and this build, read at each call.
namespace CrashFacts {
// The install identifier, created and stored under "mivo.crashReports.install" on first use.
QString install(UserDefaults& defaults);
QString install();
// The distribution's name and version ("Debian GNU/Linux 12 (bookworm)"), in place of the macOS version text.
QString macOS();
// The machine's model (the firmware's product name), else the processor architecture.
QString mac();
QString version();
QString build();
// Physical memory in whole gibibytes, rounded down.
int memoryGB();
} // namespace CrashFacts
