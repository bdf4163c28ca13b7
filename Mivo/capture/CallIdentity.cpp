/*
 * Translates the names a desktop gives its programs into fixed application ids by searching one
 * constant table. The executable, window-class and desktop-id look-ups differ only in the column
 * they pick, the case rule and any clean-up of the name; all of them end in the same first-match
 * search. The process look-up climbs the parent chain and asks the executable look-up at each
 * step. Nothing is changed after the table is built, so calls need no order.
 */
#include "capture/CallIdentity.h"

#include "platform/Processes.h"

namespace CallIdentity {

const std::vector<Entry>& table()
{
    auto L = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out.append(QString::fromLatin1(s));
        return out;
    };
    // Built once, on the first call, and kept until the program ends, so references into it stay
    // valid. Rows are searched from the top: a name listed in two rows would resolve to the upper
    // one.
    static const std::vector<Entry> entries = {
        // Meeting applications.
        {QStringLiteral("us.zoom.xos"), L({"zoom", "ZoomLauncher", "zoom.real"}), L({"zoom"}), L({"Zoom", "us.zoom.Zoom"})},
        {QStringLiteral("com.microsoft.teams2"), L({"teams-for-linux"}), L({"teams-for-linux"}),
         L({"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux"})},
        {QStringLiteral("com.microsoft.teams"), L({"teams"}), L({"microsoft teams - preview", "teams"}), L({"teams"})},
        {QStringLiteral("com.apple.FaceTime"), {}, {}, {}},
        {QStringLiteral("com.cisco.webexmeetingsapp"), L({"CiscoCollabHost", "webex"}), L({"webex", "CiscoCollabHost"}),
         L({"webex"})},
        {QStringLiteral("com.tinyspeck.slackmacgap"), L({"slack"}), L({"slack"}), L({"slack", "com.slack.Slack"})},
        {QStringLiteral("com.hnc.Discord"), L({"Discord", "discord"}), L({"discord"}), L({"discord", "com.discordapp.Discord"})},
        // Browsers.
        {QStringLiteral("com.apple.Safari"), {}, {}, {}},
        {QStringLiteral("com.google.Chrome"), L({"chrome", "google-chrome", "google-chrome-stable"}),
         L({"google-chrome"}), L({"google-chrome", "com.google.Chrome"})},
        {QStringLiteral("com.brave.Browser"), L({"brave", "brave-browser"}), L({"brave-browser"}),
         L({"brave-browser", "com.brave.Browser"})},
        {QStringLiteral("com.microsoft.edgemac"), L({"msedge", "microsoft-edge"}), L({"microsoft-edge"}),
         L({"microsoft-edge", "com.microsoft.Edge"})},
        {QStringLiteral("company.thebrowser.Browser"), {}, {}, {}},
        {QStringLiteral("org.chromium.Chromium"), L({"chromium", "chromium-browser"}), L({"chromium", "chromium-browser"}),
         L({"chromium", "chromium-browser", "org.chromium.Chromium"})},
        {QStringLiteral("com.vivaldi.Vivaldi"), L({"vivaldi-bin", "vivaldi"}), L({"vivaldi-stable", "vivaldi"}),
         L({"vivaldi-stable", "com.vivaldi.Vivaldi"})},
        {QStringLiteral("com.operasoftware.Opera"), L({"opera"}), L({"opera"}), L({"opera", "com.opera.Opera"})},
        {QStringLiteral("org.mozilla.firefox"), L({"firefox", "firefox-esr", "firefox-bin"}),
         L({"firefox", "firefox-esr", "navigator"}), L({"firefox", "firefox-esr", "org.mozilla.firefox"})},
        // Applications that use the microphone and the speakers without a call (never offered as calls).
        {QStringLiteral("com.spotify.client"), L({"spotify"}), L({"spotify"}), L({"spotify", "com.spotify.Client"})},
        {QStringLiteral("com.obsproject.obs-studio"), L({"obs"}), L({"obs"}), L({"com.obsproject.Studio"})},
    };
    return entries;
}

namespace {
template <typename Pick>
std::optional<QString> find(const QString& name, Pick pick, Qt::CaseSensitivity cs)
{
    if (name.isEmpty())
        return std::nullopt;
    // Names are compared whole, not as prefixes: "teams-for-linux" skips the row that lists just
    // "teams".
    for (const Entry& e : table())
        if (pick(e).contains(name, cs))
            return e.id;
    return std::nullopt;
}
} // namespace

std::optional<QString> forExecutable(const QString& name)
{
    // Case counts here, so a program seen under two spellings needs both in its row, as "Discord"
    // and "discord" have.
    return find(name, [](const Entry& e) -> const QStringList& { return e.executables; }, Qt::CaseSensitive);
}

std::optional<QString> forWindowClass(const QString& instance, const QString& className)
{
    auto pick = [](const Entry& e) -> const QStringList& { return e.windowClasses; };
    // The instance is tried first and wins if the two names point to different rows; the class is
    // only the fallback.
    if (auto id = find(instance, pick, Qt::CaseInsensitive))
        return id;
    return find(className, pick, Qt::CaseInsensitive);
}

std::optional<QString> forDesktopId(const QString& desktopId)
{
    QString name = desktopId;
    // The 8 characters cut are the length of ".desktop": "com.slack.Slack.desktop" is searched as
    // "com.slack.Slack".
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return find(name, [](const Entry& e) -> const QStringList& { return e.desktopIds; }, Qt::CaseInsensitive);
}

std::optional<QString> forProcess(const ProcessTable& processes, qint64 pid, qint64* resolvedPid)
{
    std::optional<qint64> at = pid;
    // Depth 0 is the process itself, so up to nine executables are read. The walk ends early at
    // pid 1 or below, and the depth limit ends it even if the parent links form a loop.
    for (int depth = 0; at && *at > 1 && depth <= 8; ++depth) {
        if (auto id = forExecutable(processes.executable(*at))) {
            if (resolvedPid)
                *resolvedPid = *at;
            // For example, pid 500 with an unlisted executable and parent 400 running "chrome"
            // gives "com.google.Chrome.helper" and resolved pid 400. Without a match the caller's
            // resolved pid keeps its old value.
            return depth == 0 ? *id : *id + QStringLiteral(".helper");
        }
        at = processes.parent(*at);
    }
    return std::nullopt;
}

} // namespace CallIdentity
