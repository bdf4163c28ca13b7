/*
 * Sorts the program's arguments into launch, help, version or unknown option, and builds the text
 * printed for each of the last three. One table of options serves both sides: read() looks each
 * dashed word up in it, and helpText() prints its rows by group, so an accepted option is also a
 * listed one. Words the table does not know are tried against Qt's own option names before they
 * count as unknown. Nothing here prints or exits; the caller acts on the returned Reading. No
 * state is kept between calls.
 */
#include "app/CommandLine.h"

#include "base/AppVariant.h"
#include "base/BuildInfo.h"

namespace CommandLine {
namespace {

enum class Group { own, developer };

// The check in read() uses only names and takesWord; values, help and group shape the help text.
// An option whose values text is "<movie>" but whose takesWord is false still works, because a
// following word without a dash is passed over anyway.
struct Option {
    const char* names;  // "-h, --help": every spelling, comma-separated
    const char* values; // the help's value words; "" when none
    bool takesWord;     // the next word is the option's value even when it begins with "-" (a number, say)
    const char* help;
    Group group;
};

// Every option somebody reads: the launch (MivoApp), the developer tools (DevTools, PlayerTool, PreviewRenderer)
// and the application's late ones (AppDelegate). A new option is added here, or the launch refuses it.
const Option kOptions[] = {
    {"-h, --help", "", false, "Show this help and exit.", Group::own},
    {"-v, --version", "", false, "Show the version and build and exit.", Group::own},
    {"--render-previews", "[folder]", false,
     "Run the self-checks, draw every view as a picture into the folder (default ./previews) and exit; needs no "
     "display.",
     Group::developer},
    {"--dev-transcribe", "<recording> [auto|en|hi|…]", false,
     "Transcribe a WAV file or a movie's call track with the on-device Whisper model.", Group::developer},
    {"--dev-player", "<movie> [--seek seconds] [--play]", false,
     "Open the recording player on a movie in a window of its own (Space plays or pauses, Left and Right skip "
     "10 s).",
     Group::developer},
    {"--seek", "<seconds>", true, "With --dev-player: start at that time.", Group::developer},
    {"--play", "", false, "With --dev-player: start playing.", Group::developer},
    {"--dev-summarize", "<transcript.json> [you] [others,comma]", false,
     "Summarise a transcript and print the summary as JSON.", Group::developer},
    {"--local", "", false, "With --dev-summarize: use the on-device model.", Group::developer},
    {"--dev-models", "", false, "Print which on-device models are on disk.", Group::developer},
    {"--dev-speakers", "<recording> [expected voices]", false,
     "Find the voices of a recording's call track and print their turns.", Group::developer},
    {"--dev-echo", "<recording>", false,
     "Transcribe a take's microphone as captured and with the call's echo removed, for comparison.",
     Group::developer},
    {"--dev-floor", "<recording> <spans.json> [lines-out.json]", false,
     "Name the other side's lines of a recording from a speaking-spans file and print them.", Group::developer},
    {"--dev-prep-prompt", "<notes.txt> [title] [email,email]", false,
     "Build a meeting's preparation prompt from a notes file and print it.", Group::developer},
    {"--dev-search-previews", "<folder>", false, "Draw the search panel in each of its states into the folder.",
     Group::developer},
    {"--dev-dmg-background", "<folder>", false, "Draw the installer window's background picture into the folder.",
     Group::developer},
    {"--dev-crash", "", false, "Crash on purpose, to check the crash report.", Group::developer},
    {"--dev-crash-check", "[--send address]", false, "Print the crashes of the last week.", Group::developer},
    {"--send", "<address>", true, "With --dev-crash-check: send the reports to that address.", Group::developer},
    {"--dev-freeze", "<seconds>", true, "Start normally, then hold the main thread that long, 4 s later.",
     Group::developer},
    {"--dev-onboarding-step", "<step>", true, "Start normally and replay the first run from that step.",
     Group::developer},
    {"--permission-guide-demo", "[kind]", false,
     "Start normally and show the permission guide in demo mode (a grant counts after 5 s).", Group::developer},
};

// Qt's own options that reach the program (QGuiApplication and its X11 platform read them): those that take the
// next word, and those that stand alone. "-qmljsdebugger=…" carries its value after "=".
const char* const kQtWithWord[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                   "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session", "display",
                                   "name", "visual"};
const char* const kQtAlone[] = {"reverse", "nograb", "dograb", "sync", "testability", "qmljsdebugger"};

QStringList spellings(const Option& option)
{
    // The separator is a comma and one space, exactly: "-h,--help" would stay one spelling that no
    // typed word matches.
    return QString::fromUtf8(option.names).split(QStringLiteral(", "));
}

// The option's name without its dashes and without an "=value".
QString bareName(const QString& word)
{
    // Qt takes its options with one dash or two, so "-platform" and "--platform=xcb" both give
    // "platform".
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    return equals < 0 ? name : name.left(equals);
}

// Finds the table row for a word, ignoring an "=value" part: "--seek=30" is looked up as "--seek".
// The match is exact, so an abbreviation such as "--see" finds nothing. The result points into
// kOptions itself, which lets read() recognise a row by its address; null means the option is not
// one of the table's.
const Option* ownOption(const QString& word)
{
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    const QString spelled = equals < 0 ? word : word.left(equals);
    for (const Option& option : kOptions)
        if (spellings(option).contains(spelled))
            return &option;
    return nullptr;
}

enum class QtKind { none, withWord, alone };

// Tells read() whether a Qt option uses up the next word. "-platform offscreen" does;
// "-platform=offscreen" already carries its value and counts as alone, otherwise the word after it
// would be skipped unchecked.
QtKind qtOption(const QString& word)
{
    const QString name = bareName(word);
    for (const char* qt : kQtWithWord)
        if (name == QLatin1String(qt))
            return word.contains(QLatin1Char('=')) ? QtKind::alone : QtKind::withWord;
    for (const char* qt : kQtAlone)
        if (name == QLatin1String(qt))
            return QtKind::alone;
    return QtKind::none;
}

QString column(const Option& option)
{
    QString text = QString::fromUtf8(option.names);
    // The values pointer is dereferenced, so a row without values needs "" and not a null pointer.
    if (*option.values)
        text += QLatin1Char(' ') + QString::fromUtf8(option.values);
    return text;
}

// Words wrapped at `width` columns, each line after the first starting at `indent`; `line` holds what comes first.
void addWrapped(QString& out, QString line, const QString& text, int indent)
{
    constexpr int width = 100;
    // A first line that is blank or ends in a space is already padded, so the first word joins it
    // without another space and without a wrap.
    bool lineEmpty = line.trimmed().isEmpty() || line.endsWith(QLatin1Char(' '));
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // The 1 is the joining space: after 95 characters a word of 4 still fits (95 + 1 + 4 =
        // 100) and one of 5 moves down. A word too long for any line is put on a line whole, since
        // an empty line never wraps.
        if (!lineEmpty && line.size() + 1 + word.size() > width) {
            out += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
            lineEmpty = true;
        }
        if (!lineEmpty)
            line += QLatin1Char(' ');
        line += word;
        lineEmpty = false;
    }
    out += line + QLatin1Char('\n');
}

// "  name values  help": the help in a column after the names; a longer name has its help on the lines below.
void addRows(QString& out, Group group)
{
    constexpr int indent = 2;
    constexpr int columnWidth = 28;
    // Help starts at column 2 + 28 + 2 = 32, which leaves 68 of the 100 columns for its words.
    constexpr int helpAt = indent + columnWidth + 2;
    for (const Option& option : kOptions) {
        if (option.group != group)
            continue;
        const QString names = QString(indent, QLatin1Char(' ')) + column(option);
        // At least two spaces must separate names and help. "--dev-onboarding-step <step>" is 28
        // characters, 30 with the indent, and just fits; "--dev-search-previews <folder>" makes 32
        // and gets a line of its own.
        if (names.size() + 2 <= helpAt) {
            addWrapped(out, names.leftJustified(helpAt), QString::fromUtf8(option.help), helpAt);
        } else {
            out += names + QLatin1Char('\n');
            addWrapped(out, QString(helpAt, QLatin1Char(' ')), QString::fromUtf8(option.help), helpAt);
        }
    }
}

} // namespace

// Walks the words once from the left, skipping the program path. Help and version are only noted
// and the walk goes on, so a later "--help" still wins over an earlier "--version". An unknown
// word ends the walk at once: "--bogus --help" is refused, while "--help --bogus" shows the help.
Reading read(const QStringList& arguments)
{
    Reading reading;
    bool wantsVersion = false;
    bool wantsHelp = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == QLatin1String("--"))
            break;
        // An empty word and a lone "-" also count as values.
        if (word.size() < 2 || !word.startsWith(QLatin1Char('-')))
            continue; // a value: a developer mode's file, a folder, a number
        if (const Option* option = ownOption(word)) {
            // Help and version are recognised by position, so they must remain the first two rows
            // of kOptions, in this order.
            wantsHelp = wantsHelp || option == &kOptions[0];
            wantsVersion = wantsVersion || option == &kOptions[1];
            // Skips the value so that "--seek -5" is not refused for its "-5". With "--seek=5" the
            // next word is a separate one and is checked. If the value is absent at the end of the
            // line, the index merely passes the end and no error is reported here.
            if (option->takesWord && !word.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        switch (qtOption(word)) {
        // This continue belongs to the for loop, whereas the break for none only leaves the switch
        // and reaches the refusal below.
        case QtKind::withWord: ++i; continue;
        case QtKind::alone: continue;
        case QtKind::none: break;
        }
        // The first unknown word decides, unless the user only asked for help or the version before it.
        if (!wantsHelp && !wantsVersion) {
            reading.answer = Answer::unknownOption;
            reading.option = word;
            return reading;
        }
    }
    // Help is tested first, so it wins when both were asked for, in either order.
    if (wantsHelp)
        reading.answer = Answer::help;
    else if (wantsVersion)
        reading.answer = Answer::version;
    return reading;
}

QString helpText(const QString& program)
{
    QString out = QStringLiteral("Usage: %1 [options]\n\n").arg(program);
    out += QStringLiteral("A meeting assistant that prepares, records, transcribes and summarises your calls on this "
                          "computer.\n\nOptions:\n");
    addRows(out, Group::own);
    out += QStringLiteral("\nDeveloper modes (each runs instead of the application and exits, unless it says it "
                          "starts normally):\n");
    addRows(out, Group::developer);
    out += QLatin1Char('\n');
    // The empty first line and the indent of 0 make this a plain paragraph from the left edge,
    // wrapped at the same width as the rows.
    addWrapped(out, QString(), QStringLiteral("Qt's own options are accepted too: -platform <name>, -platformtheme "
                                              "<name>, -display <display>, -qwindowgeometry <geometry>, -reverse and "
                                              "the like. Without a display, set QT_QPA_PLATFORM=offscreen."),
               0);
    return out;
}

QString versionText()
{
    // The two parts fall back separately: "1.4.0" and "812" give "Mivo 1.4.0 (build 812)", and
    // without a build number the bracket is left out.
    const QString number = BuildInfo::version().isEmpty() ? QStringLiteral("(development build)") : BuildInfo::version();
    const QString build = BuildInfo::build().isEmpty() ? QString() : QStringLiteral(" (build %1)").arg(BuildInfo::build());
    return AppVariant::name() + QLatin1Char(' ') + number + build + QLatin1Char('\n');
}

QString unknownOptionText(const QString& program, const QString& option)
{
    // Both texts go into one arg() call, which replaces in a single pass; chained calls would also
    // replace a "%2" that happened to be in the program name.
    return QStringLiteral("%1: unknown option \"%2\"\nRun \"%1 --help\" for the options.\n").arg(program, option);
}

} // namespace CommandLine
