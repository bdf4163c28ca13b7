/*
 * Supplies the content of a sample meeting and puts that meeting into a store. The text functions
 * build on one another: the client's and the contact's names run into the title, the file names,
 * the script and the summary, and `spans` searches the finished script for the passages to mark.
 * `ensure` ties this together: it refreshes a stored sample whose script is outdated, or else
 * inserts a meeting, copies its movie and transcript, adds the proposal and the link, and marks
 * the script last. `fileSketch`, `wobble` and `tourEvent` work without the store.
 */
#include "tour/SampleMeeting.h"

#include "base/AppFolders.h"
#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "library/MeetingStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>

namespace SampleMeeting {

// This text is part of the title and so of the file names looked up in the sample folder
// ("Clientco kickoff.mov"). Changing it means renaming the shipped files too, and `proposalOf`
// would no longer find a proposal filed under the old name.
QString clientName() { return QStringLiteral("Clientco"); }
QString title() { return clientName() + QStringLiteral(" kickoff"); }
QString contactName() { return QStringLiteral("Casey Client"); }
QString contactFirstName() { return QStringLiteral("Casey"); }
QString contactEmail() { return QStringLiteral("casey@clientco.example"); }
QUrl link() { return QUrl(QStringLiteral("https://clientco.example")); }
QUrl joinURL() { return QUrl(QStringLiteral("https://meet.google.com/mvo-smpl-trx")); }

QString movieFileName() { return title() + QStringLiteral(".mov"); }
QString transcriptFileName() { return title() + QStringLiteral(".json"); }
QString proposalFileName() { return clientName() + QStringLiteral(" proposal.pdf"); }
QString drawingName() { return QStringLiteral("Drawing on ") + clientName() + QStringLiteral(" proposal"); }

std::optional<QString> bundleFolder()
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QString folder = AppFolders::dataPath(QStringLiteral("Sample"));
    // False for a plain file of that name as well as for a missing path.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

QString script()
{
    // `spans` finds its marks by searching for "The proposal" and "$12k" in this text. Reword
    // either and its mark is dropped without a message.
    return QStringLiteral("Thanks for making the time today, ") + contactFirstName() +
           QStringLiteral(". I'd like us to leave with the scope, the budget and a first deadline agreed.\n\n"
                          "For scope, let's start with meetings: prepare, record and summarise every call. The rest "
                          "can follow once that works.\n\n"
                          "On budget, we can stretch to $12k if we start in October. The proposal has the breakdown "
                          "by phase.\n\n"
                          "Can we make Friday the first handoff? And who signs off on pricing on your side?");
}

QStringList earlierScripts()
{
    // `ensure` compares a stored script with these entries as a whole, line breaks included, so an
    // entry must stay exactly as it was stored. When `script` changes, its former text has to be
    // added here, or samples that carry it are taken for edited and keep it.
    return {QStringLiteral("Thank ") + contactFirstName() +
            QStringLiteral(" for the time.\n\nScope: meetings first, the rest after.\n\nBudget: up to $12k with an "
                           "October start.\n\nFirst deadline: Friday's handoff.\n\nWho signs off on pricing?")};
}

MeetingSummary summary()
{
    // The facts here repeat those of `transcript` and `script` (October start, $12k, Friday's
    // handoff, pricing tonight), so a change to one has to be carried into the others.
    MeetingSummary s;
    s.overview = QStringLiteral("You and ") + contactFirstName() + QStringLiteral(" agreed the scope and budget for ") +
                 clientName() +
                 QStringLiteral(". Meetings come first; the budget can stretch to $12k with an October start.");
    s.keyPoints = {QStringLiteral("Scope is set: meetings first, the rest after."),
                   QStringLiteral("The budget can stretch to $12k if work starts in October."),
                   QStringLiteral("You own Friday's handoff.")};
    s.asks = {QStringLiteral("Pricing tonight")};
    s.actionItems = {{QStringLiteral("Send the pricing tonight"), QStringLiteral("You")},
                     {QStringLiteral("Get the final pricing approved"), contactFirstName()}};
    s.decisions = {QStringLiteral("Start in October.")};
    s.nextStep = QStringLiteral("Send ") + contactFirstName() + QStringLiteral(" the pricing tonight.");
    return s;
}

std::vector<TranscriptLine> transcript()
{
    using S = TranscriptLine::Speaker;
    const struct {
        S speaker;
        double start;
        const char* text;
    } lines[] = {
        {S::me, 0.3, "Thanks for making the time today, Casey."},
        {S::them, 3.3, "Happy to. Let's agree the scope and the budget."},
        {S::me, 6.55, "Meetings first: prepare, record and summarise every call."},
        {S::them, 10.45, "Good. So what does the budget look like?"},
        {S::me, 13.25, "We can stretch to twelve thousand from October."},
        {S::them, 16.3, "October works. Can you send the pricing tonight?"},
        {S::me, 19.8, "Yes. Shall we make Friday the first handoff?"},
        {S::them, 23.0, "Friday is fine. I'll get the pricing approved."},
    };
    std::vector<TranscriptLine> out;
    for (const auto& l : lines) {
        TranscriptLine line;
        line.speaker = l.speaker;
        line.start = l.start;
        line.text = QString::fromUtf8(l.text);
        // Lines spoken by `S::me` keep the default `who`; the name is filled in for the contact's
        // side.
        if (l.speaker == S::them)
            line.who = contactName();
        out.push_back(line);
    }
    return out;
}

std::vector<ScriptSpan> spans(const Resource* proposal)
{
    // Positions are offsets into exactly this text, so spans are valid only beside the script they
    // were computed from. The lengths 12 and 4 are the character counts of "The proposal" and
    // "$12k" and must change with them.
    const QString text = script();
    std::vector<ScriptSpan> out;
    if (proposal) {
        const auto at = text.indexOf(QStringLiteral("The proposal"));
        if (at >= 0)
            out.push_back(ScriptSpan::make(at, 12, {{ScriptSpan::Kind::file, proposal->idText()}}));
    }
    // In the script "$12k" stands before "The proposal", so with a proposal the returned spans are
    // not in text order.
    const auto at = text.indexOf(QStringLiteral("$12k"));
    if (at >= 0)
        out.push_back(ScriptSpan::make(at, 4));
    return out;
}

QList<QPointF> wobble(const QList<QPointF>& points, double amount)
{
    QList<QPointF> out;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i], b = points[i + 1];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // A segment 100 long gives int(12.5) = 12 pieces; one 10 long would give 1 and is raised
        // to 2, so even a short line gets a point in between.
        const int n = std::max(2, int(length * 0.125));
        for (int j = 0; j < n; ++j) {
            // The index runs on across segments, so the wave does not start afresh at a corner.
            // Index 0 gives sin 0 = 0, which leaves the first point in place.
            const double s = std::sin(double(out.size()) * 0.7);
            // A segment adds its start but not its end, which the next segment adds as its own
            // start; otherwise corners would appear twice.
            out.append({a.x() + (b.x() - a.x()) * j / n + amount * s, a.y() + (b.y() - a.y()) * j / n - amount * s});
        }
    }
    // The end of the last segment is still to be added, and it goes in unshifted. A single point
    // comes back as it is, and an empty list stays empty.
    if (!points.isEmpty())
        out.append(points.last());
    return out;
}

std::vector<WhiteboardState::Stroke> fileSketch(const QRectF& circle, const QRectF& underline)
{
    const QColor ink = QColor::fromRgb(229, 72, 123);
    const QColor marker = QColor::fromRgb(255, 213, 74);
    // Room around the marked text: a 470 by 46 rectangle becomes 490 by 62.
    const QRectF l = circle.adjusted(-10, -8, 10, 8);
    QList<QPointF> loop;
    for (int i = 0; i <= 40; ++i) {
        // The angle runs from -0.9π to 1.22π. That is 2.12π, a little more than a full turn, so
        // the ends overlap as in a loop drawn by hand.
        const double a = double(i) / 40 * 2.12 * M_PI - 0.9 * M_PI;
        loop.append({l.center().x() + std::cos(a) * l.width() / 2, l.center().y() + std::sin(a) * l.height() / 2});
    }
    // The arrow's tip, 6 to the right of the loop's box and 4 below its top. The shaft comes down
    // to it from the upper right, and the head is one stroke that passes through the tip.
    const double f = l.right() + 6, g = l.top() + 4;
    auto stroke = [](QList<QPointF> points, double amount, QColor color, double width, bool isMarker) {
        return WhiteboardState::Stroke{QUuid::createUuid(), wobble(points, amount), color, width, isMarker, false};
    };
    return {stroke(loop, 0.8, ink, 4, false),
            stroke({{f + 64, g - 46}, {f, g}}, 1.4, ink, 4, false),
            stroke({{f + 2, g - 18}, {f, g}, {f + 20, g + 2}}, 0.4, ink, 4, false),
            stroke({{underline.left(), underline.center().y() + 1}, {underline.right(), underline.center().y()}}, 0.6,
                   marker, 16, true)};
}

CalendarMeeting tourEvent(const QDateTime& now)
{
    CalendarMeeting event;
    event.id = MeetingStore::sampleCalendarEventID;
    event.title = title();
    // Still in seconds, rounded down to a full minute: at 12:00:45 this is 12:00:00, so the event
    // runs from 12:10:00 to 12:40:00.
    const qint64 minute = (now.toSecsSinceEpoch() / 60) * 60;
    event.start = QDateTime::fromSecsSinceEpoch(minute + 600);
    event.end = event.start.addSecs(1800);
    event.joinURL = joinURL();
    event.attendees = {Attendee{contactName(), contactEmail()}};
    event.source = CalendarMeetingSource::google;
    return event;
}

namespace {

// Copies one file of the sample folder into the library's media folder under a new UUID name.
std::optional<QString> copyIn(const QString& folder, const QString& name, const QString& mediaDirectory)
{
    const QString source = QDir(folder).filePath(name);
    // The new name keeps nothing but the suffix. Being unique, it does not run into a file already
    // there, which `QFile::copy` would refuse to overwrite.
    const QString stored = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
                           QFileInfo(name).suffix();
    QFile file(source);
    QString problem;
    if (!file.exists())
        problem = QStringLiteral("the file is missing");
    else if (!QDir().mkpath(mediaDirectory) || !file.copy(QDir(mediaDirectory).filePath(stored)))
        problem = file.errorString();
    if (!problem.isEmpty()) {
        qCWarning(lcSample).noquote() << QStringLiteral("could not copy ") + name + QStringLiteral(" — ") + problem;
        return std::nullopt;
    }
    // The bare file name, without the media folder's path.
    return stored;
}

Resource* proposalOf(const Meeting* meeting)
{
    // Matched by name, so a renamed proposal is not found and `spans` then leaves out its file
    // mark.
    for (Resource* r : meeting->resources())
        if (r->name() == proposalFileName())
            return r;
    return nullptr;
}

} // namespace

Meeting* ensure(MeetingStore& store, const std::optional<QString>& folder)
{
    // Looked up before the folder is checked, so an existing sample is returned even when the
    // sample folder is missing.
    if (Meeting* existing = store.fetch(key)) {
        // One changed character is enough to keep the user's text. After the update the script no
        // longer matches an earlier one, so the next call changes nothing.
        if (earlierScripts().contains(existing->script())) {
            existing->setScript(script());
            // The old spans hold offsets into the replaced text and have to be computed anew.
            if (auto text = Meeting::encodeSpans(spans(proposalOf(existing))))
                existing->setSpansJSON(*text);
            store.save();
            qCInfo(lcSample).noquote() << QStringLiteral("script brought up to date");
        }
        return existing;
    }
    if (!folder) {
        qCWarning(lcSample).noquote() << QStringLiteral("no Sample folder in the program's data (%1)").arg(AppFolders::data());
        return nullptr;
    }
    auto made = std::make_unique<Meeting>(key, QString(), title(), MeetingSource::panel);
    const QDateTime now = TimeSource::shared().now();
    made->setTitleLocked(true);
    made->setStartDate(now);
    // In milliseconds because `addSecs` takes whole seconds: 26.8 s becomes 26800 ms.
    made->setEndDate(now.addMSecs(qint64(movieSeconds * 1000)));
    made->setDurationSeconds(movieSeconds);
    made->setScript(script());
    made->setSummaryJSON(QString::fromUtf8(summary().encode()));
    // The store takes over the object and `made` is empty from here on. A refused insert returns
    // before the copying, so no files are left in the media folder without a meeting.
    Meeting* meeting = store.insert(std::move(made));
    if (!meeting)
        return nullptr;
    // A failed copy is logged in `copyIn` and gives no file name; the sample is still made.
    meeting->setVideoFilename(copyIn(*folder, movieFileName(), store.mediaDirectory()));
    meeting->setTranscriptFilename(copyIn(*folder, transcriptFileName(), store.mediaDirectory()));
    store.save();
    store.attach({{contactEmail(), contactName()}}, meeting);
    // Stays null when the folder has no proposal, and the script then gets just the "$12k" mark.
    Resource* proposal = nullptr;
    if (QFileInfo::exists(QDir(*folder).filePath(proposalFileName())))
        proposal = store.addFile(QUrl::fromLocalFile(QDir(*folder).filePath(proposalFileName())), meeting);
    store.addLink(link(), clientName() + QStringLiteral(" website"), meeting);
    // Comes after `addFile` because the file mark carries the new resource's id.
    if (auto text = Meeting::encodeSpans(spans(proposal)))
        meeting->setSpansJSON(*text);
    store.save();
    qCInfo(lcSample).noquote() << QStringLiteral("added ") + title() + QStringLiteral(" to the library");
    return meeting;
}

} // namespace SampleMeeting
