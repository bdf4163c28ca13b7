/*
 * Answers questions about the tour's stops from one constant table, kStops, whose rows hold a
 * stop's chapter, place, target and card texts. A stop's number is its row's index, so the enum,
 * the table and the list in name() must keep one order; a change to one means a change to the
 * others. Chapter lists, numbers and the next stop come from walking that order, with visits()
 * leaving out the tray's stop when no tray shows it. Practice keys are handled beside the table:
 * practiceKey() turns a press into a TourKey, which keyCaps() and result() turn into texts.
 * Nothing here changes after start, so the calls need no order.
 */
#include "tour/TourStops.h"

#include "preferences/DesktopTexts.h"

namespace {

// One row per stop. The target is kept as a kind only, so a row cannot name a panel tab of the
// island. The texts are UTF-8 literals, decoded by title() and line() at every call.
struct StopRow {
    TourStop stop;
    TourChapter chapter;
    TourPlace place;
    TourTarget::Kind target;
    const char* title;
    const char* line;
};

using P = TourPlace;
using T = TourTarget::Kind;
// Only workspace places use the tab; the overview tab given to the other kinds is a filler that
// TourPlace's comparison ignores.
constexpr P workspace(P::Tab tab) { return {P::Kind::workspace, tab}; }
constexpr P home{P::Kind::home, P::Tab::overview};

// The tour's table, in stop order. The call stops' lines say what is true on this desktop: the island is
// visible to screen sharing here (an X11 window cannot be hidden from a capture).
const StopRow kStops[] = {
    {TourStop::upNext, TourChapter::beforeCall, home, T::upNext, "Your next call, ready.", "Mivo finds it on your calendar."},
    {TourStop::calendar, TourChapter::beforeCall, {P::Kind::calendar, P::Tab::overview}, T::calendarEvent,
     "Your week, at a glance.", "Join any call in one click."},
    {TourStop::teleprompter, TourChapter::beforeCall, workspace(P::Tab::teleprompter), T::script,
     "Write what you'll say.", "It follows you into the call."},
    {TourStop::shortcuts, TourChapter::beforeCall, home, T::homeActions, "Links and times, in one key.", "Works in any app."},
    {TourStop::script, TourChapter::call, workspace(P::Tab::overview), T::notch, "Your script, under the camera.",
     "Right where you look."},
    {TourStop::transcript, TourChapter::call, workspace(P::Tab::overview), T::notch, "Every word, written down.",
     "Live, on this computer."},
    {TourStop::files, TourChapter::call, workspace(P::Tab::overview), T::document, "Your files, one hover away.",
     "Open the proposal, and draw right on it."},
    {TourStop::summary, TourChapter::afterCall, workspace(P::Tab::summary), T::summary, "Leave with the key points.",
     "Summary, actions and a recap."},
    {TourStop::recap, TourChapter::afterCall, workspace(P::Tab::summary), T::recap, "Your recap, ready to send.",
     "Written from the call, sent from your mail."},
    {TourStop::recording, TourChapter::afterCall, workspace(P::Tab::recording), T::player, "Watch any moment again.",
     "Click a line to jump there."},
    {TourStop::search, TourChapter::findingLater, home, T::search, "Find anything you said.", "Ask in plain words."},
    {TourStop::menuBar, TourChapter::findingLater, home, T::menuBarIcon, "Always in your tray.",
     "Join and make links from here."},
};

// Indexes without a bounds check, so a stored number has to go through stopFromRaw() before it
// becomes a TourStop. TourStop::recap is 8 and reads the ninth row.
const StopRow& row(TourStop stop) { return kStops[int(stop)]; }

} // namespace

QString TourTarget::name() const
{
    // Indexed by the kind's number: a kind added in the middle of TourTarget::Kind needs its name
    // at the same position here.
    static const char* const names[] = {"search",        "searchPanel", "upNext",    "calendar", "calendarEvent",
                                        "homeActions",   "script",      "summary",   "recap",    "player",
                                        "notch",         "document",    "recordings", "menuBarIcon", "notchTab",
                                        "notchJoin",     "notchProposal"};
    QString text = QString::fromLatin1(names[int(kind)]);
    if (kind == Kind::notchTab) {
        // Indexed by the panel's number, so this follows the order of IslandState::Panel. The
        // suffix gives each tab a name of its own, as in "notchTab.files".
        static const char* const panels[] = {"script", "notes", "files"};
        text += QLatin1Char('.') + QString::fromLatin1(panels[int(panel)]);
    }
    return text;
}

namespace Tour {

std::vector<TourStop> allStops()
{
    std::vector<TourStop> out;
    for (const StopRow& r : kStops)
        out.push_back(r.stop);
    return out;
}

std::optional<TourStop> stopFromRaw(qint64 raw)
{
    // The range is checked on the full 64-bit value, before any narrowing, so a huge stored number
    // cannot wrap round to a valid stop. 11 gives menuBar; 12 and -1 give none.
    if (raw < 0 || raw >= tourStopCount)
        return std::nullopt;
    return TourStop(raw);
}

int raw(TourStop stop) { return int(stop); }

QString name(TourStop stop)
{
    static const char* const names[] = {"upNext", "calendar", "teleprompter", "shortcuts", "script", "transcript",
                                        "files", "summary", "recap", "recording", "search", "menuBar"};
    return QString::fromLatin1(names[int(stop)]);
}

TourChapter chapter(TourStop stop) { return row(stop).chapter; }

QString chapterTitle(TourChapter chapter)
{
    switch (chapter) {
    case TourChapter::beforeCall: return QStringLiteral("Before the call");
    case TourChapter::call: return QStringLiteral("The call");
    case TourChapter::afterCall: return QStringLiteral("After the call");
    case TourChapter::findingLater: return QStringLiteral("Finding it later");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new chapter has no title.
    return {};
}

bool visits(TourStop stop, bool trayShown) { return trayShown || stop != TourStop::menuBar; }

// The unfiltered list: it holds the tray's stop whether or not a tray shows it, which number()
// relies on.
std::vector<TourStop> stops(TourChapter chapter) { return stops(chapter, true); }

std::vector<TourStop> stops(TourChapter chapter, bool trayShown)
{
    std::vector<TourStop> out;
    for (const StopRow& r : kStops)
        if (r.chapter == chapter && visits(r.stop, trayShown))
            out.push_back(r.stop);
    return out;
}

std::optional<TourStop> after(TourStop stop, bool trayShown)
{
    // Skips stops that are not visited instead of ending at them. After search (10) the loop tries
    // 11: with a tray that is menuBar, without one the loop runs out and there is no next stop.
    for (int raw = int(stop) + 1; raw < tourStopCount; ++raw)
        if (visits(TourStop(raw), trayShown))
            return TourStop(raw);
    return std::nullopt;
}

int number(TourStop stop)
{
    // Searches the unfiltered chapter list, so the stop is found in it and its number does not
    // depend on the tray. recap is at index 1 of summary, recap, recording, which gives 2.
    const auto list = stops(chapter(stop));
    return int(std::find(list.begin(), list.end(), stop) - list.begin()) + 1;
}

TourPlace place(TourStop stop) { return row(stop).place; }

TourTarget target(TourStop stop, bool tried)
{
    // Only this stop's target changes during the tour; for the others `tried` has no effect. The
    // panel keeps its default, which counts only for notchTab.
    if (stop == TourStop::search && tried)
        return {TourTarget::Kind::searchPanel};
    return {row(stop).target};
}

std::vector<TourKey> keys(TourStop stop)
{
    if (stop == TourStop::shortcuts)
        return {TourKey::newLink, TourKey::findTime};
    if (stop == TourStop::search)
        return {TourKey::search};
    return {};
}

QString title(TourStop stop) { return QString::fromUtf8(row(stop).title); }
QString line(TourStop stop) { return QString::fromUtf8(row(stop).line); }

bool isCallStop(TourStop stop) { return chapter(stop) == TourChapter::call; }

std::optional<TourKey> practiceKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The masked modifiers are compared for equality, not tested bit by bit, so an extra modifier
    // spoils the match: Alt+Shift+C is no practice key, while Alt+C with the keypad bit set still
    // is.
    const Qt::KeyboardModifiers counted =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (counted == Qt::AltModifier && key == Qt::Key_C)
        return TourKey::newLink;
    if (counted == Qt::AltModifier && key == Qt::Key_S)
        return TourKey::findTime;
    if (counted == Qt::ControlModifier && key == Qt::Key_K)
        return TourKey::search;
    return std::nullopt;
}

QStringList keyCaps(TourKey key)
{
    switch (key) {
    case TourKey::newLink: return {QStringLiteral("Alt"), QStringLiteral("C")};
    case TourKey::findTime: return {QStringLiteral("Alt"), QStringLiteral("S")};
    // The cap's word comes from DesktopTexts, but the press itself is matched in practiceKey()
    // against Qt::ControlModifier; a change of the shortcut touches both.
    case TourKey::search: return {DesktopTexts::commandKey(), QStringLiteral("K")};
    }
    return {};
}

QString result(TourKey key)
{
    // Fixed texts: no link is made and no time is looked up here.
    switch (key) {
    case TourKey::newLink: return QStringLiteral("Meet link made and pasted · practice");
    case TourKey::findTime: return QStringLiteral("Free times found · practice");
    case TourKey::search: return QStringLiteral("Found it in the sample call");
    }
    return {};
}

} // namespace Tour
