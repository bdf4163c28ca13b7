/*
 * Reads, migrates, limits and writes the settings record, which is kept as one JSON value in the
 * user defaults store. load() runs the one-time hook, fetches the stored bytes, decodes them over
 * a default record, then raises an older version to the current one and saves it. Decoding
 * forgives single keys: a missing, null or unusable value leaves its default standing, while data
 * that isn't a JSON object fails as a whole. save() goes the other way through ordered(), whose
 * keys have to match those fromJson() reads.
 */
#include "preferences/Settings.h"

#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "base/OrderedJson.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <mutex>

namespace {

// A static inside the function is built at its first use, so the hook can be set during another
// file's static initialisation. Nothing locks it: set it before any thread may call load().
std::function<void()>& beforeFirstLoad()
{
    static std::function<void()> hook;
    return hook;
}

// Refuses rather than rounds, so take() keeps the default: 30 passes, while 30.5 and the text "30"
// don't.
std::optional<int64_t> asInt64(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Whole numbers only, within the range a double carries exactly.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<double> asDouble(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

// The type is tested first because toBool() answers false for a value that isn't a boolean, and
// that would pass for a stored choice.
std::optional<bool> asBool(const QJsonValue& v)
{
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QString> asString(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// A JSON array whose every element `decode` accepts, into `Container`; one bad element fails the whole list.
template <typename Container, typename F>
auto listOf(F decode)
{
    // The returned decoder outlives this call, so it captures its own copy of `decode`.
    return [decode](const QJsonValue& v) -> std::optional<Container> {
        if (!v.isArray())
            return std::nullopt;
        Container out;
        for (const auto& e : v.toArray()) {
            auto element = decode(e);
            if (!element)
                return std::nullopt;
            // Inserting at the end suits both a list and a set. A list keeps the stored order; a
            // set takes the position as a hint and drops repeats, so [1, 1, 2] becomes {1, 2}. An
            // empty array gives an empty container, which take() accepts in place of the default.
            out.insert(out.end(), *element);
        }
        return out;
    };
}

// Overlays one stored key on a field that already holds its default. The field changes only when
// the key is present, isn't null and decodes; otherwise it is left alone without an error, so one
// bad value can't cost the user the rest of the record.
template <typename T, typename F>
void take(const QJsonObject& o, const char* key, T& field, F decode)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return;
    if (auto decoded = decode(v))
        field = *decoded;
}

// The constant exists for its initialiser: it makes declare() run during static initialisation,
// before any settings are loaded from main().
[[maybe_unused]] const bool settingsKeysDeclared = StoredKeys::declare({Settings::defaultsKey});
} // namespace

// These words are what the record stores. Changing one makes records already written with it fail
// to decode, and the pace then falls back to its default.
QString rawValue(PrompterPace pace)
{
    switch (pace) {
    case PrompterPace::slow: return QStringLiteral("slow");
    case PrompterPace::normal: return QStringLiteral("normal");
    case PrompterPace::fast: return QStringLiteral("fast");
    }
    // Reached only by a value outside the enumerators. The switch has no default branch, so a
    // compiler can warn when a new enumerator isn't handled.
    return QStringLiteral("normal");
}

QString rawValue(CrashReportChoice choice)
{
    switch (choice) {
    case CrashReportChoice::ask: return QStringLiteral("ask");
    case CrashReportChoice::always: return QStringLiteral("always");
    case CrashReportChoice::never: return QStringLiteral("never");
    }
    return QStringLiteral("ask");
}

// Inverts rawValue() by trying each value, which keeps the spelling in one place. A new pace must
// join this list as well, or its stored word reads as unknown.
std::optional<PrompterPace> prompterPaceFromRaw(const QString& raw)
{
    for (auto p : {PrompterPace::slow, PrompterPace::normal, PrompterPace::fast})
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

std::optional<CrashReportChoice> crashReportChoiceFromRaw(const QString& raw)
{
    for (auto c : {CrashReportChoice::ask, CrashReportChoice::always, CrashReportChoice::never})
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

// All five fields must be present with the right type, or the whole resource is refused;
// fromJson() of the settings then skips it. Empty texts pass, and unknown keys are ignored.
std::optional<PinnedResource> PinnedResource::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = asString(o.value(QStringLiteral("id")));
    auto kind = asString(o.value(QStringLiteral("kind")));
    auto name = asString(o.value(QStringLiteral("name")));
    auto location = asString(o.value(QStringLiteral("location")));
    auto bytes = asInt64(o.value(QStringLiteral("byteCount")));
    if (!id || !kind || !name || !location || !bytes)
        return std::nullopt;
    return PinnedResource{*id, *kind, *name, *location, *bytes};
}

QJsonObject PinnedResource::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("location"), location);
    // Written as a double, which asInt64() reads back exactly up to the limit it checks.
    o.insert(QStringLiteral("byteCount"), static_cast<double>(byteCount));
    return o;
}

// Asks the system for its appearance and clock style. The other constructor takes both answers as
// arguments and leaves the system alone.
Settings::Settings() : Settings(systemPrefersDark(), systemPrefers24Hour()) {}

Settings::Settings(bool systemDark, bool system24Hour) : darkMode(systemDark), use24HourTime(system24Hour) {}

bool Settings::systemPrefersDark() { return SystemAppearance::prefersDark(); }

bool Settings::systemPrefers24Hour()
{
    QString pattern = DateFormat::bestPattern(QStringLiteral("j"));
    if (pattern.isEmpty())
        pattern = QStringLiteral("h");
    // Quoted literal text in a pattern is not a field.
    bool quoted = false;
    // An unquoted 'a' is the AM/PM field, so "h:mm a" gives false and "HH:mm" gives true.
    for (QChar c : pattern) {
        // Each quote flips the state, so an escaped quote ('') flips it twice and leaves it as it
        // was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('a'))
            return false;
    }
    return true;
}

// Has no effect on loading once load() has run, because the hook's single call is then spent.
void Settings::setBeforeFirstLoad(std::function<void()> hook) { beforeFirstLoad() = std::move(hook); }

// A shortcut added to the record has to be listed here as well as in ordered() and fromJson(), or
// code that walks this list misses it.
std::vector<KeyCombo> Settings::shortcuts() const
{
    return {newMeetingShortcut,  findTimeShortcut,       recordShortcut,     teleprompterShortcut,
            islandShortcut,      openMeetingShortcut,    nextPromptShortcut, previousPromptShortcut,
            whiteboardShortcut,  screenshotShortcut,     prompterPlayShortcut};
}

QLocale Settings::speechLocale() const
{
    // "auto" is treated as English, here and in whisperLanguage(); change both together so that
    // they name the same language.
    const QString language = transcriptLanguage == QLatin1String("auto") ? QStringLiteral("en") : transcriptLanguage;
    // Only English takes its region from transcriptionLocale: "en-GB" becomes "en_GB". Another
    // language, such as "de", gets that language's default region. The text is copied first
    // because replace() edits in place and this method is const.
    if (language == QLatin1String("en"))
        return QLocale(QString(transcriptionLocale).replace(QLatin1Char('-'), QLatin1Char('_')));
    return QLocale(language);
}

std::optional<QString> Settings::whisperLanguage() const
{
    if (transcriptLanguage == QLatin1String("auto"))
        return QStringLiteral("en");
    return transcriptLanguage;
}

// A number JSON cannot carry (NaN, an infinity) is left out, so that reading falls back to the key's default;
// written as null it would stand for a value that was never chosen.
static void addNumber(OrderedJson& o, const QString& key, double value)
{
    if (std::isfinite(value))
        o.add(key, value);
}

// Feeds both toJson() and encode(), so the two carry the same keys and values. A field added here
// but not in fromJson() would be written and then ignored at the next load.
static OrderedJson ordered(const Settings& s)
{
    // Declaration order, which is also the stored order.
    OrderedJson o;
    o.add(QStringLiteral("newMeetingShortcut"), s.newMeetingShortcut.toJson());
    o.add(QStringLiteral("findTimeShortcut"), s.findTimeShortcut.toJson());
    o.add(QStringLiteral("recordShortcut"), s.recordShortcut.toJson());
    o.add(QStringLiteral("teleprompterShortcut"), s.teleprompterShortcut.toJson());
    o.add(QStringLiteral("islandShortcut"), s.islandShortcut.toJson());
    o.add(QStringLiteral("openMeetingShortcut"), s.openMeetingShortcut.toJson());
    o.add(QStringLiteral("nextPromptShortcut"), s.nextPromptShortcut.toJson());
    o.add(QStringLiteral("previousPromptShortcut"), s.previousPromptShortcut.toJson());
    o.add(QStringLiteral("whiteboardShortcut"), s.whiteboardShortcut.toJson());
    o.add(QStringLiteral("screenshotShortcut"), s.screenshotShortcut.toJson());
    o.add(QStringLiteral("prompterPlayShortcut"), s.prompterPlayShortcut.toJson());
    o.add(QStringLiteral("copyToClipboard"), s.copyToClipboard);
    o.add(QStringLiteral("pasteIntoActiveField"), s.pasteIntoActiveField);
    o.add(QStringLiteral("openInBrowser"), s.openInBrowser);
    o.add(QStringLiteral("openTabInBackground"), s.openTabInBackground);
    o.add(QStringLiteral("showNotification"), s.showNotification);
    o.add(QStringLiteral("hasCompletedOnboarding"), s.hasCompletedOnboarding);
    o.add(QStringLiteral("onboardingStep"), static_cast<double>(s.onboardingStep));
    o.add(QStringLiteral("setupExtrasHidden"), s.setupExtrasHidden);
    o.add(QStringLiteral("tourOffered"), s.tourOffered);
    o.add(QStringLiteral("recordScreen"), s.recordScreen);
    o.add(QStringLiteral("followSystemAppearance"), s.followSystemAppearance);
    o.add(QStringLiteral("darkMode"), s.darkMode);
    o.add(QStringLiteral("pinnedInvites"), QJsonArray::fromStringList(s.pinnedInvites));
    o.add(QStringLiteral("defaultMeetingMinutes"), static_cast<double>(s.defaultMeetingMinutes));
    o.add(QStringLiteral("workdayStartHour"), static_cast<double>(s.workdayStartHour));
    o.add(QStringLiteral("workdayEndHour"), static_cast<double>(s.workdayEndHour));
    QJsonArray days;
    // The set iterates in ascending order, so the same workdays give the same stored text however
    // they were picked.
    for (int64_t d : s.workdays)
        days.append(static_cast<double>(d));
    o.add(QStringLiteral("workdays"), days);
    o.add(QStringLiteral("minimumLeadMinutes"), static_cast<double>(s.minimumLeadMinutes));
    o.add(QStringLiteral("callDetection"), s.callDetection);
    o.add(QStringLiteral("autoRecordMeetings"), s.autoRecordMeetings);
    o.add(QStringLiteral("transcriptionLocale"), s.transcriptionLocale);
    o.add(QStringLiteral("transcriptLanguage"), s.transcriptLanguage);
    o.add(QStringLiteral("liveRecall"), s.liveRecall);
    o.add(QStringLiteral("use24HourTime"), s.use24HourTime);
    // With a NaN opacity this key is missing from the record, and take() then leaves the default
    // in place.
    addNumber(o, QStringLiteral("islandOpacity"), s.islandOpacity);
    addNumber(o, QStringLiteral("prompterFontSize"), s.prompterFontSize);
    o.add(QStringLiteral("prompterPace"), rawValue(s.prompterPace));
    o.add(QStringLiteral("notchGlass"), s.notchGlass);
    addNumber(o, QStringLiteral("notchGlassAmount"), s.notchGlassAmount);
    o.add(QStringLiteral("notchOpensOnClick"), s.notchOpensOnClick);
    o.add(QStringLiteral("joinReminder"), s.joinReminder);
    o.add(QStringLiteral("islandVisibleInCapture"), s.islandVisibleInCapture);
    o.add(QStringLiteral("menuBarRecordingDot"), s.menuBarRecordingDot);
    QJsonArray pins;
    for (const auto& p : s.pinnedResources)
        pins.append(p.toJson());
    o.add(QStringLiteral("pinnedResources"), pins);
    o.add(QStringLiteral("updateEmails"), s.updateEmails);
    o.add(QStringLiteral("updateEmailAddress"), s.updateEmailAddress);
    o.add(QStringLiteral("crashReports"), rawValue(s.crashReports));
    // The key is left out when no version is known, and load() treats such a record as older than
    // version 2.
    if (s.version)
        o.add(QStringLiteral("version"), static_cast<double>(*s.version));
    return o;
}

QJsonObject Settings::toJson() const { return ordered(*this).toObject(); }


// Written straight from the ordered form: a QJsonObject sorts its keys by name, so going through
// toJson() would lose the declaration order.
QByteArray Settings::encode() const { return ordered(*this).compact(); }

Settings Settings::fromJson(const QJsonObject& o, const Settings& defaults)
{
    // Keys are laid over this copy one by one, so whatever the record lacks keeps the caller's
    // default. The version is the exception and is cleared further down.
    Settings s = defaults;
    // A hand-edited shortcut the recorder would refuse (a bare key, one the desktop keeps) would grab that key for
    // the whole desktop: it is left out, and its default stays.
    auto combo = [](const QJsonValue& v) -> std::optional<KeyCombo> {
        // Empty both for a value that isn't a shortcut and for one refused below; take() treats
        // the two alike.
        std::optional<KeyCombo> c = KeyCombo::fromJson(v);
        if (c && !c->usable()) {
            qCInfo(lcSettings).noquote() << QStringLiteral("left out the stored shortcut %1: it would take a key the "
                                                           "user types or the desktop keeps")
                                                .arg(c->display());
            return std::nullopt;
        }
        return c;
    };
    take(o, "newMeetingShortcut", s.newMeetingShortcut, combo);
    take(o, "findTimeShortcut", s.findTimeShortcut, combo);
    take(o, "recordShortcut", s.recordShortcut, combo);
    take(o, "teleprompterShortcut", s.teleprompterShortcut, combo);
    take(o, "islandShortcut", s.islandShortcut, combo);
    take(o, "openMeetingShortcut", s.openMeetingShortcut, combo);
    take(o, "nextPromptShortcut", s.nextPromptShortcut, combo);
    take(o, "previousPromptShortcut", s.previousPromptShortcut, combo);
    take(o, "whiteboardShortcut", s.whiteboardShortcut, combo);
    take(o, "screenshotShortcut", s.screenshotShortcut, combo);
    take(o, "prompterPlayShortcut", s.prompterPlayShortcut, combo);
    take(o, "copyToClipboard", s.copyToClipboard, asBool);
    take(o, "pasteIntoActiveField", s.pasteIntoActiveField, asBool);
    take(o, "openInBrowser", s.openInBrowser, asBool);
    take(o, "openTabInBackground", s.openTabInBackground, asBool);
    take(o, "showNotification", s.showNotification, asBool);
    take(o, "hasCompletedOnboarding", s.hasCompletedOnboarding, asBool);
    take(o, "onboardingStep", s.onboardingStep, asInt64);
    take(o, "setupExtrasHidden", s.setupExtrasHidden, asBool);
    take(o, "tourOffered", s.tourOffered, asBool);
    take(o, "recordScreen", s.recordScreen, asString);
    take(o, "followSystemAppearance", s.followSystemAppearance, asBool);
    take(o, "darkMode", s.darkMode, asBool);
    take(o, "pinnedInvites", s.pinnedInvites, listOf<QStringList>(asString));
    take(o, "defaultMeetingMinutes", s.defaultMeetingMinutes, asInt64);
    take(o, "workdayStartHour", s.workdayStartHour, asInt64);
    take(o, "workdayEndHour", s.workdayEndHour, asInt64);
    take(o, "workdays", s.workdays, listOf<std::set<int64_t>>(asInt64));
    take(o, "minimumLeadMinutes", s.minimumLeadMinutes, asInt64);
    take(o, "callDetection", s.callDetection, asBool);
    take(o, "autoRecordMeetings", s.autoRecordMeetings, asBool);
    take(o, "transcriptionLocale", s.transcriptionLocale, asString);
    take(o, "transcriptLanguage", s.transcriptLanguage, asString);
    take(o, "liveRecall", s.liveRecall, asBool);
    take(o, "use24HourTime", s.use24HourTime, asBool);
    take(o, "islandOpacity", s.islandOpacity, asDouble);
    take(o, "prompterFontSize", s.prompterFontSize, asDouble);
    take(o, "prompterPace", s.prompterPace, [](const QJsonValue& v) -> std::optional<PrompterPace> {
        return v.isString() ? prompterPaceFromRaw(v.toString()) : std::nullopt;
    });
    take(o, "notchGlass", s.notchGlass, asBool);
    take(o, "notchGlassAmount", s.notchGlassAmount, asDouble);
    take(o, "notchOpensOnClick", s.notchOpensOnClick, asBool);
    take(o, "joinReminder", s.joinReminder, asBool);
    take(o, "islandVisibleInCapture", s.islandVisibleInCapture, asBool);
    take(o, "menuBarRecordingDot", s.menuBarRecordingDot, asBool);
    // Each pinned resource decodes on its own: a damaged element is skipped, the rest are kept.
    take(o, "pinnedResources", s.pinnedResources, [](const QJsonValue& v) -> std::optional<std::vector<PinnedResource>> {
        if (!v.isArray())
            return std::nullopt;
        // An array with nothing but damaged elements still decodes, to an empty list, and replaces
        // the default. Only a value that isn't an array keeps it.
        std::vector<PinnedResource> out;
        for (const auto& e : v.toArray()) {
            if (auto p = PinnedResource::fromJson(e))
                out.push_back(*p);
            else
                qCInfo(lcSettings).noquote() << QStringLiteral("skipped a damaged pinned resource");
        }
        return out;
    });
    take(o, "updateEmails", s.updateEmails, asBool);
    take(o, "updateEmailAddress", s.updateEmailAddress, asString);
    take(o, "crashReports", s.crashReports, [](const QJsonValue& v) -> std::optional<CrashReportChoice> {
        return v.isString() ? crashReportChoiceFromRaw(v.toString()) : std::nullopt;
    });
    // The defaults may carry a version of their own. Without this reset a record that has no
    // version key would inherit it, and load() could skip the migration it needs.
    s.version = std::nullopt;
    // The outer optional tells take() whether decoding worked; the inner one is the field's own
    // type. A version that isn't a whole number leaves the field empty, as if the key were absent.
    take(o, "version", s.version, [](const QJsonValue& v) -> std::optional<std::optional<int64_t>> {
        auto n = asInt64(v);
        if (!n)
            return std::nullopt;
        return std::optional<int64_t>(*n);
    });

    // Clamps after decoding.
    if (s.onboardingStep < 0)
        s.onboardingStep = 0;
    if (!(s.prompterFontSize >= 14)) // NaN counts as below
        s.prompterFontSize = 14;
    // A stored size of 40 comes out as 28, and 10 comes out as 14.
    if (s.prompterFontSize > 28)
        s.prompterFontSize = 28;
    // Negated so that NaN also ends at the lower limit; the upper test alone would let it through.
    if (!(s.notchGlassAmount >= 0.05))
        s.notchGlassAmount = 0.05;
    if (s.notchGlassAmount > 1)
        s.notchGlassAmount = 1;
    return s;
}

// Empty only when the data isn't valid JSON or its top level isn't an object. Bad values inside
// the object are left to fromJson().
std::optional<Settings> Settings::decode(const QByteArray& data, const std::optional<Settings>& defaults)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    // Building Settings() asks the system for its preferences, so a caller that already has a
    // default record passes it in.
    return fromJson(doc.object(), defaults ? *defaults : Settings());
}

Settings Settings::load()
{
    static std::once_flag migrated;
    // Other threads calling load() wait here until the hook returns, so none reads the store
    // before it has run. The hook must not call load() itself, as it would wait on the same flag.
    std::call_once(migrated, [] {
        if (beforeFirstLoad())
            beforeFirstLoad()();
    });

    const QVariant stored = UserDefaults::standard().value(defaultsKey);
    Settings s;
    // Nothing is stored yet. The defaults are stamped as current so that, once saved, the next
    // load doesn't migrate them; this path writes nothing itself.
    if (!stored.isValid()) {
        s.version = currentVersion;
        return s;
    }
    // The default record read the system once; decoding fills in over a copy of it.
    auto decoded = decode(stored.toByteArray(), s);
    if (!decoded) {
        // The next save replaces the damaged record with the defaults: the file as it is now is kept beside it,
        // for the user (or a report) to see what was lost.
        const QString copy = UserDefaults::standard().keepCopy();
        qCWarning(lcSettings).noquote() << QStringLiteral("the settings record does not read — the settings start from their defaults; ") +
                                               (copy.isEmpty() ? QStringLiteral("no copy of the file could be kept")
                                                               : QStringLiteral("the damaged file is kept as ") + copy);
        // Stamped like a first run, which keeps the migration's forced values off these defaults.
        s.version = currentVersion;
        return s;
    }
    s = *decoded;

    // A missing version counts as the oldest. A record from a newer version than this one is
    // neither migrated nor saved here.
    if (!s.version || *s.version < currentVersion) {
        const std::optional<int64_t> v = s.version;
        // These assignments override what was stored. No version, or version 1, turns on both
        // fields; versions 2 to 4 complete the onboarding only, so a version 3 record keeps its
        // own openInBrowser.
        if (!v || *v < 2) {
            s.hasCompletedOnboarding = true;
            s.openInBrowser = true;
        } else if (*v >= 2 && *v <= 4) {
            s.hasCompletedOnboarding = true;
        }
        // Maps old step numbers to the present ones: 2 to 9 become 2, 10 and above become 6, and 0
        // and 1 stay. A record stopped at step 7 resumes at step 2.
        if (s.onboardingStep >= 2 && s.onboardingStep <= 9)
            s.onboardingStep = 2;
        else if (s.onboardingStep >= 10)
            s.onboardingStep = 6;
        // The stamp has to be set before the save. Without it in the stored record, the next load
        // would map the steps again and turn a 6 into a 2.
        s.version = currentVersion;
        s.save();
    }
    // This limit waits until after the migration, which needs the step as stored: a 10 cut to 6
    // beforehand would be mapped to 2 instead of 6.
    if (s.onboardingStep > 6)
        s.onboardingStep = 6;
    return s;
}

// The lambda holds its own copy, so the caller may change or destroy this record before the store
// encodes it, and the values written are those of the moment of the call.
bool Settings::save() const
{
    // Encoded by the store when it writes (off this thread for the file's store): a copy of the record holds no
    // more than a few shared strings, while encoding it costs a change hundreds of microseconds.
    return UserDefaults::standard().setValueMade(defaultsKey, [record = *this] { return QVariant(record.encode()); });
}
