/*
 * Checks the spoken-language vote, the table of transcript languages and the values settings take
 * when stored keys are absent. The check functions build their own tallies and settings, so they
 * share no state and don't depend on running in a given order. The two register functions pass
 * pointers to them to the check runner instead of calling them, and each keeps its own flag so
 * that a repeated call adds nothing.
 */
#include "devtools/LanguageChecks.h"

#include "core/Navigation.h"
#include "devtools/CheckRunner.h"
#include "preferences/Settings.h"
#include "speech/LanguageTally.h"
#include "speech/TranscriptLanguage.h"

#include <QSet>
#include <algorithm>

namespace PreviewRenderer {

namespace {

// Used for message text only: an absent value prints as "nothing", while a present but empty
// string still prints as empty.
QString shown(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("nothing"));
}

// A locale's identifier with a hyphen ("en-US").
QString identifier(const QLocale& locale)
{
    // QLocale::name() returns a new string such as "en_US", so the replacement edits that
    // temporary and leaves the locale alone.
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

void runLanguageChecks()
{
    LanguageTally tally;
    tally.add(QStringLiteral("en"), 0.9, 3);
    MIVO_CHECK(!tally.decided(), QStringLiteral("Three seconds is too little to settle a call's language"));
    // With these two votes Hindi holds 4 + 5 = 9 of the 12 seconds heard, against 3 for English.
    // The check also requires that no "ur" key exists, so the Urdu vote has to be stored under
    // "hi".
    tally.add(QStringLiteral("hi"), 0.95, 4);
    tally.add(QStringLiteral("ur"), 0.9, 5);
    MIVO_CHECK(!tally.weights.count(QStringLiteral("ur")) && tally.decided() == QStringLiteral("hi"),
               QStringLiteral("Urdu votes count for Hindi, and a clear lead after six seconds settles it"));
    LanguageTally close;
    close.add(QStringLiteral("en"), 0.9, 5);
    // Equal confidence and equal seconds make a tie at ten seconds in all, so elapsed time alone
    // must not settle it.
    close.add(QStringLiteral("hi"), 0.9, 5);
    MIVO_CHECK(!close.decided(), QStringLiteral("A close race waits for more speech"));
    // English now has 15 seconds against 5, which brings the total to the twenty named in the
    // message.
    close.add(QStringLiteral("en"), 0.9, 10);
    MIVO_CHECK(close.decided() == QStringLiteral("en"), QStringLiteral("Twenty seconds settles it either way"));

    const auto& all = TranscriptLanguage::all();
    // A set drops repeats, so its size matches the table's only if no code occurs twice.
    QSet<QString> codes;
    for (const auto& language : all)
        codes.insert(language.code);
    MIVO_CHECK(all.size() >= 99 && TranscriptLanguage::name(QStringLiteral("hi")) == QStringLiteral("Hindi") &&
                   codes.size() == qsizetype(all.size()),
               QStringLiteral("Every Whisper language is listed once, by name"));
    const auto others = TranscriptLanguage::others();
    MIVO_CHECK(std::none_of(others.begin(), others.end(),
                            [](const auto& l) { return l.code == QLatin1String("en") || l.code == QLatin1String("hi"); }),
               QStringLiteral("English and Hindi are listed first, not twice"));

    // An empty object supplies no keys, so the values checked below come from defaults.
    if (const auto older = Settings::decode("{}")) {
        MIVO_CHECK(older->transcriptLanguage == QStringLiteral("auto") && older->whisperLanguage() == QStringLiteral("en") &&
                       identifier(older->speechLocale()) == QStringLiteral("en-US"),
                   QStringLiteral("An older settings file says auto: still English, and the system speech model keeps en-US: ") +
                       older->transcriptLanguage + QStringLiteral(", ") + shown(older->whisperLanguage()) +
                       QStringLiteral(", ") + identifier(older->speechLocale()));
        bool both = true;
        for (const QString code : {QStringLiteral("hi"), QStringLiteral("fr")}) {
            Settings chosen = *older;
            chosen.transcriptLanguage = code;
            // Only the start of the locale is compared because it may carry a territory: "fr-FR"
            // passes for "fr". The running "and" lets one check cover both languages.
            both = both && chosen.whisperLanguage() == code && identifier(chosen.speechLocale()).startsWith(code);
        }
        MIVO_CHECK(both, QStringLiteral("A chosen language goes to both engines"));
    }
}

void runDefaultChecks()
{
    MIVO_CHECK(Settings().autoRecordMeetings && Settings().callDetection, QString());
    const auto tabs = WorkspaceTabs::visible();
    MIVO_CHECK(std::find(tabs.begin(), tabs.end(), WorkspaceTab::Notes) != tabs.end(),
               QStringLiteral("Quick Meets and scheduled meetings must expose the same live transcript"));
}

void runPrompterSizeDefault()
{
    MIVO_CHECK(Settings().prompterFontSize == 20.0, QStringLiteral("Teleprompter text defaults to 20 pt"));
}

void runSingleKeyRecord()
{
    // The recording dot's key is left out on purpose, so its value must come from the default even
    // though another key is present.
    const auto record = Settings::decode(R"({"autoRecordMeetings": true})");
    MIVO_CHECK(record && record->menuBarRecordingDot, QStringLiteral("Menu bar recording dot defaults to on"));
}

} // namespace

void registerLanguageChecks()
{
    // The flag outlives the call, so later calls return before adding the groups a second time.
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({109, QStringLiteral("language vote and transcript language"), &runLanguageChecks});
    CheckRunner::addGroup({123, QStringLiteral("settings defaults"), &runDefaultChecks});
}

void registerLaterSettingsChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({123, QStringLiteral("teleprompter text size"), &runPrompterSizeDefault});
    CheckRunner::addGroup({123, QStringLiteral("a stored record of one key"), &runSingleKeyRecord, true});
}

} // namespace PreviewRenderer
