// The island's panes without their views: the script cut into paragraphs and runs (prompts, words, marks over
// spaces, marks across lines and after a multi-unit character, overlapping marks), the files pane's sections
// (order, short lists, "See all", names and labels), and the notes pane's lines (which lines, the filter and its
// marks, the listen button, the tour's transcript), and the brief card (its rows, when it shows, when it goes).
#include "doubles/ServiceFakes.h"
#include "island/IslandBrief.h"
#include "island/IslandFiles.h"
#include "island/IslandNotes.h"
#include "island/IslandState.h"
#include "island/RichScript.h"
#include "library/MeetingStore.h"
#include "searchui/TestSearchHost.h"
#include "workspace/MeetingBrief.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// The runs of a paragraph as "text" for plain and "[kind:text]" for marks.
QString shape(const RichScript::Paragraph& p)
{
    // Joining the runs with "|" makes each cut visible. "Hello there" in two runs reads "Hello
    // |there", so the space is seen to stay at the end of the first word's run.
    QStringList out;
    for (const RichScript::Run& r : p.runs)
        out << (r.span ? QStringLiteral("[%1:%2]").arg(ScriptSpan::rawText(r.span->kind), r.text) : r.text);
    return out.join(QLatin1Char('|'));
}

// Start and length count UTF-16 units, as QString does. A highlight is made from the range alone;
// for another kind one attachment of that kind with a fixed address is passed, so a span of kind
// link needs no address from the test.
ScriptSpan span(int64_t start, int64_t length, ScriptSpan::Kind kind = ScriptSpan::Kind::highlight)
{
    ScriptSpan s = kind == ScriptSpan::Kind::highlight
                       ? ScriptSpan::make(start, length)
                       : ScriptSpan::make(start, length, {{kind, QStringLiteral("https://example.com/a")}});
    return s;
}

// Each test gets its own store with one meeting and fills it through add(). The panes under test
// are built in the tests themselves, because they differ in what the island is given.
class IslandPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked first because the store takes this folder as its support folder, and the files
        // test later writes a real file below the path the store reports.
        ASSERT_TRUE(dir.isValid());
        MeetingStore::Options options;
        options.supportFolder = dir.path();
        options.inMemory = true;
        options.autosave = false;
        store = std::make_unique<MeetingStore>(options);
        // The store takes ownership through the unique_ptr and hands back a plain pointer, so
        // `meeting` is valid only as long as `store` lives and must not be deleted here.
        meeting = store->insert(std::make_unique<Meeting>(QStringLiteral("event:1"), QString(), QStringLiteral("Review"),
                                                          MeetingSource::panel));
    }

    // Adds one resource to the fixture's meeting. `order` is its position and `addedSecs` breaks
    // ties between equal positions, so a test can choose the sorted place without depending on the
    // order of its calls.
    Resource* add(Resource::Kind kind, const QString& name, const QString& location, int64_t order, qint64 addedSecs)
    {
        Resource* r = store->insert(std::make_unique<Resource>(kind, name, location, 10));
        r->setOrder(order);
        // A fixed base time keeps the runs repeatable; only the differences between the
        // `addedSecs` of two resources matter for the sorting.
        r->setAddedAt(QDateTime::fromSecsSinceEpoch(1'700'000'000 + addedSecs));
        r->setMeeting(meeting);
        return r;
    }

    // Declared before the store so that it is destroyed after it: the folder is still there while
    // the store goes away.
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    Meeting* meeting = nullptr;
};

} // namespace

TEST(RichScript, ParagraphsFollowBlankLinesAndRunsFollowWordsAndMarks)
{
    // `paragraphs` and `shapes` run in parallel: entry i of both describes the same paragraph, so
    // a new case must give both lists the same length.
    struct Case {
        const char* name;
        QString script;
        std::vector<ScriptSpan> spans;
        std::vector<std::pair<int, int>> paragraphs; // (prompt, line)
        QStringList shapes;
    };
    // The emoji takes two UTF-16 units (0 and 1) and the space is unit 2, so "go" starts at 3.
    // Counted in whole characters it would start at 2, and the case's span(3, 2) would mark the
    // wrong text.
    const QString emoji = QStringLiteral("\U0001F600 go now");
    // Two traces. In "say  big deal  now" the span (3, 12) covers units 3 to 14, which takes in
    // two spaces on either side; the mark shrinks to 5 to 12 and the four spaces become plain runs
    // of their own. In "abcdef" the highlight covers 0 to 3 and the link 2 to 5; the earlier mark
    // keeps "cd", so the link is left with "ef".
    const Case cases[] = {
        {"two lines, a blank line, one line", QStringLiteral("Hello there\nAgain\n\nNext"), {},
         {{0, 0}, {0, 1}, {1, 0}}, {"Hello |there", "Again", "Next"}},
        {"three blank lines open one prompt; leading and trailing ones none", QStringLiteral("\n \nA\n\n\t\n\nB\n\n"), {},
         {{0, 0}, {1, 0}}, {"A", "B"}},
        {"two spaces give a lone space run; a tab does not split", QStringLiteral("one  two\tthree"), {},
         {{0, 0}}, {"one | |two\tthree"}},
        {"a highlight drops the spaces at its ends", QStringLiteral("say  big deal  now"), {span(3, 12)},
         {{0, 0}}, {"say| | |[highlight:big deal]| | |now"}},
        {"a highlight over spaces only is plain", QStringLiteral("a   b"), {span(1, 3)}, {{0, 0}}, {"a| | | |b"}},
        {"a link across a line end is a run on each line", QStringLiteral("see this\nlink here"),
         {span(4, 9, ScriptSpan::Kind::link)}, {{0, 0}, {0, 1}}, {"see |[link:this]", "[link:link]| |here"}},
        {"a multi-unit character before a mark", emoji, {span(3, 2)}, {{0, 0}}, {"\U0001F600 |[highlight:go]| |now"}},
        {"overlapping marks show each character once", QStringLiteral("abcdef"),
         {span(0, 4), span(2, 4, ScriptSpan::Kind::link)}, {{0, 0}}, {"[highlight:abcd]|[link:ef]"}},
        {"an all-blank script", QStringLiteral("  \n\t\n"), {}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto paragraphs = RichScript::paragraphs(c.script, c.spans);
        // The results are gathered into whole lists before comparing, so a missing or extra
        // paragraph fails the case by its name instead of leading to an index out of range.
        std::vector<std::pair<int, int>> where;
        QStringList shapes;
        for (const auto& p : paragraphs) {
            where.emplace_back(p.promptIndex, p.ordinal);
            shapes << shape(p);
        }
        EXPECT_EQ(where, c.paragraphs) << c.name;
        EXPECT_EQ(shapes, c.shapes) << c.name;
    }
    EXPECT_EQ(RichScript::paragraphs(QStringLiteral("a\n\nb"), {})[1].identity(), 1000);
    // One attachment takes 12 and the next ones add 13 each: 12, 25, 38. Five give 51, which is 12
    // + 3 × 13, so the width stops growing instead of reaching 64.
    struct Width { int attachments; double width; };
    for (const Width w : {Width{0, 0}, Width{1, 12}, Width{2, 25}, Width{3, 38}, Width{5, 51}})
        EXPECT_DOUBLE_EQ(RichScript::badgeWidth(w.attachments), w.width);
}

TEST_F(IslandPanesTest, FilesAreSortedCutToShortListsAndNamedForTheirCards)
{
    // The documents are added out of their expected order on purpose. "archive.tar.gz" and
    // "older.key" share position 1, so only the time they were added (20 against 5) can put
    // "older.key" first.
    add(Resource::Kind::document, QStringLiteral("b.pdf"), QStringLiteral("b.pdf"), 2, 10);
    add(Resource::Kind::document, QStringLiteral("archive.tar.gz"), QStringLiteral("c.gz"), 1, 20);
    add(Resource::Kind::document, QStringLiteral("older.key"), QStringLiteral("d.key"), 1, 5);
    // The newest of the documents, at 99 seconds, yet expected first: position -1 goes ahead of
    // the others before the time is looked at.
    Resource* pinned = add(Resource::Kind::document, QStringLiteral("Pinned brief.pdf"), QStringLiteral("p.pdf"), -1, 99);
    Resource* odd = add(Resource::Kind::document, QStringLiteral("README"), QStringLiteral("r"), 5, 0);
    // Replaces the stored kind with a text that none of the kinds used here has. The resource must
    // still turn up among the documents instead of vanishing from the pane.
    odd->setKindRaw(QStringLiteral("spreadsheet"));
    add(Resource::Kind::link, QStringLiteral("Board"), QStringLiteral("https://www.docs.www.example.com/www.x"), 0, 0);
    Resource* broken = add(Resource::Kind::link, QStringLiteral("Broken"), QStringLiteral("::not a link"), 1, 0);
    // Four images and one video. Both kinds belong to the Media section, so together they make
    // five, one more than it shows while folded.
    for (int i = 0; i < 5; ++i)
        add(i == 4 ? Resource::Kind::video : Resource::Kind::image, QStringLiteral("m%1.png").arg(i), QStringLiteral("m%1").arg(i), i, 0);

    const auto docs = IslandFiles::sorted(meeting, {Resource::Kind::document});
    QStringList names;
    for (Resource* r : docs)
        names << r->name();
    EXPECT_EQ(names, (QStringList{"Pinned brief.pdf", "older.key", "archive.tar.gz", "b.pdf", "README"}))
        << "pinned first, then by position, then oldest first; an unknown kind is a document";
    // Index 2 is "archive.tar.gz" in the order just checked. Only the last suffix is cut from the
    // name, and that suffix in capitals is the label; "README" has none, so it keeps its whole
    // name and gets no label.
    EXPECT_EQ(IslandFiles::name(*docs[2]), QStringLiteral("archive.tar"));
    EXPECT_EQ(IslandFiles::kindLabel(*docs[2]), QStringLiteral("GZ"));
    EXPECT_EQ(IslandFiles::name(*odd), QStringLiteral("README"));
    EXPECT_FALSE(IslandFiles::kindLabel(*odd));
    EXPECT_EQ(IslandFiles::kindLabel(*IslandFiles::sorted(meeting, {Resource::Kind::link})[0]), QStringLiteral("docs.example.com"))
        << "every \"www.\" of the host goes";
    // No host can be read from this address, so there is no label, but the link stays listed under
    // its own name.
    EXPECT_FALSE(IslandFiles::kindLabel(*broken));
    EXPECT_EQ(IslandFiles::name(*broken), QStringLiteral("Broken"));
    EXPECT_TRUE(IslandFiles::sorted(nullptr, {Resource::Kind::document}).empty());
    (void)pinned;

    // Made before the island and so destroyed after it: the island lives its whole life on the
    // virtual clock.
    ScopedVirtualTime time;
    IslandState island({.previewMode = true});
    island.seedIslandForPreview(meeting, true, IslandState::Panel::files, 300);
    IslandFiles files;
    files.setIsland(&island);
    // Asks the pane for its sections anew at each call, so that every check sees the state after
    // the latest toggle and not a copy from before it.
    auto section = [&](int i) { return files.sections()[i].toMap(); };
    ASSERT_EQ(files.sections().size(), 3);
    EXPECT_EQ(section(0)[QStringLiteral("title")], QStringLiteral("Documents"));
    EXPECT_EQ(section(0)[QStringLiteral("count")], 5) << "the full count while folded";
    EXPECT_EQ(section(0)[QStringLiteral("items")].toList().size(), 2);
    EXPECT_TRUE(section(0)[QStringLiteral("more")].toBool());
    EXPECT_FALSE(section(1)[QStringLiteral("more")].toBool()) << "two links need no button";
    EXPECT_EQ(section(2)[QStringLiteral("title")], QStringLiteral("Media"));
    EXPECT_EQ(section(2)[QStringLiteral("items")].toList().size(), 4);
    EXPECT_TRUE(section(2)[QStringLiteral("more")].toBool()) << "five media show four and See all";

    // Sections are toggled by a kind's raw text. The media section answers to "image", though it
    // holds videos too.
    files.toggle(QStringLiteral("document"));
    EXPECT_EQ(section(0)[QStringLiteral("items")].toList().size(), 5);
    EXPECT_TRUE(section(0)[QStringLiteral("expanded")].toBool());
    files.toggle(QStringLiteral("image"));
    EXPECT_EQ(section(0)[QStringLiteral("items")].toList().size(), 2) << "expanding one section folds the other";
    EXPECT_EQ(section(2)[QStringLiteral("items")].toList().size(), 5);
    // A second toggle of the open section folds it. The choice is read from the island, not from
    // the pane: there is one value for all sections, which is why opening one folds the other.
    files.toggle(QStringLiteral("image"));
    EXPECT_EQ(island.filesExpanded(), QString());

    // The pane is not given the island again: it must follow the change of meeting on the island
    // it already has.
    island.seedIslandForPreview(nullptr, true, IslandState::Panel::files, 300);
    EXPECT_TRUE(files.empty()) << "no meeting: the empty state";
}

TEST_F(IslandPanesTest, FilesCarryTheAddressTheirTileDrawsAndADragTakes)
{
    Resource* present = add(Resource::Kind::video, QStringLiteral("demo.mp4"), QStringLiteral("demo.mp4"), 0, 0);
    add(Resource::Kind::image, QStringLiteral("gone.png"), QStringLiteral("gone.png"), 1, 0);
    add(Resource::Kind::link, QStringLiteral("Web"), QStringLiteral("https://example.com/deck"), 0, 0);
    add(Resource::Kind::link, QStringLiteral("Script"), QStringLiteral("javascript:alert(1)"), 1, 0);
    // The store decides where a resource's file lies, so the test asks for the path instead of
    // building it from the folder and the location.
    const auto url = store->fileURL(present);
    ASSERT_TRUE(url && url->isLocalFile());
    // Opening a file for writing does not create its parent folders, so they are made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(url->toLocalFile()).path()));
    QFile file(url->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is no video on purpose: the address depends on the file being there, not on
    // whether it can be played.
    file.write("not really a movie");
    file.close();

    ScopedVirtualTime time;
    IslandState island({.previewMode = true});
    island.seedIslandForPreview(meeting, true, IslandState::Panel::files, 300);
    IslandFiles files;
    files.setIsland(&island);
    // Keyed by the name shown on the card, which is why the lookups below say "demo" and "gone"
    // without their suffixes.
    std::map<QString, QString> addresses;
    for (const QVariant& section : files.sections())
        for (const QVariant& item : section.toMap()[QStringLiteral("items")].toList())
            addresses[item.toMap()[QStringLiteral("name")].toString()] = item.toMap()[QStringLiteral("address")].toString();
    EXPECT_EQ(addresses[QStringLiteral("demo")], url->toString()) << "a file that is there";
    EXPECT_EQ(addresses[QStringLiteral("gone")], QString()) << "a missing file: its symbol, and nothing to drag";
    EXPECT_EQ(addresses[QStringLiteral("Web")], QStringLiteral("https://example.com/deck"));
    EXPECT_EQ(addresses[QStringLiteral("Script")], QString()) << "only web addresses leave the island";
}

TEST_F(IslandPanesTest, NotesListTheRightLinesFilterAndMarkThem)
{
    ScopedVirtualTime time;
    // The island gets plain pointers to these fakes and to the search host, so all of them are
    // declared before it and outlive it.
    FakeCallDetector calls;
    FakeCapture capture;
    // One other participant: the speaker label of their lines is their first name.
    store->attach({{QStringLiteral("dana@example.net"), QStringLiteral("Dana Whitman")}}, meeting);
    auto line = [](TranscriptLine::Speaker who, const char* text, bool final = true) {
        TranscriptLine l;
        l.speaker = who;
        l.text = QString::fromUtf8(text);
        l.isFinal = final;
        return l;
    };
    // The middle line has punctuation only and must be dropped, which leaves two rows of three
    // lines. Both others contain "pricing", one of them with a capital, for the filter checks.
    const std::vector<TranscriptLine> stored = {line(TranscriptLine::Speaker::them, "Let's talk about the café pricing"),
                                                line(TranscriptLine::Speaker::me, ", , ..."),
                                                line(TranscriptLine::Speaker::me, "Pricing is fine")};
    // Set from the start but not shown until a capture runs: the first checks must see the stored
    // lines only.
    capture.live = {line(TranscriptLine::Speaker::me, "Live words", false)};
    TestSearchHost search; // the stored transcript, as the search interface reads it
    search.lines = stored;
    IslandState island({.calls = &calls, .capture = &capture, .previewMode = true});
    island.attach(nullptr, nullptr, &search);
    island.seedIslandForPreview(meeting, true, IslandState::Panel::notes, 300);
    IslandNotes notes;
    notes.setIsland(&island);
    auto row = [&](int i) { return notes.rows()[i].toMap(); };

    ASSERT_EQ(notes.rows().size(), 2) << "a line without a letter or digit is never listed";
    EXPECT_EQ(row(0)[QStringLiteral("speaker")], QStringLiteral("Dana"));
    EXPECT_EQ(row(1)[QStringLiteral("speaker")], QStringLiteral("You"));
    EXPECT_EQ(row(1)[QStringLiteral("scrollId")], 2) << "the scroll target is the number of shown rows";
    EXPECT_EQ(notes.listen(), QString());

    island.setNotesQuery(QStringLiteral("   "));
    EXPECT_EQ(notes.rows().size(), 2) << "a query of spaces filters nothing";
    EXPECT_EQ(notes.trimmedQuery(), QString());
    // Once trimmed, this differs from the "café" of the first line in case and accent. Case alone
    // does not keep a line out, as "pricing" finds "Pricing" below, so it is the accent that
    // leaves no rows.
    island.setNotesQuery(QStringLiteral(" CAFE "));
    ASSERT_EQ(notes.rows().size(), 0) << "the filter does not ignore accents";
    island.setNotesQuery(QStringLiteral("pricing"));
    ASSERT_EQ(notes.rows().size(), 2);
    EXPECT_TRUE(row(0)[QStringLiteral("text")].toString().contains(QStringLiteral(">pricing</span>")));
    EXPECT_TRUE(row(1)[QStringLiteral("text")].toString().contains(QStringLiteral(">Pricing</span>")));
    // Marking is looser than filtering: here "cafe" also marks "Café". The text keeps its own
    // spelling, the two colours go in as given, and "<b>" is escaped so that it shows as text and
    // not as markup.
    EXPECT_EQ(IslandNotes::marked(QStringLiteral("Café and cafe <b>"), QStringLiteral("cafe"), QStringLiteral("#1"), QStringLiteral("#2")),
              QStringLiteral("<span style=\"background-color:#1;color:#2\">Café</span> and "
                             "<span style=\"background-color:#1;color:#2\">cafe</span> &lt;b&gt;"))
        << "the marks ignore case and accents and the text is escaped";
    // Cleared because the lines checked from here on, "Live words" and "Pretend", do not contain
    // "pricing" and would be filtered out.
    island.setNotesQuery(QString());

    // The button depends on call and capture together: a call without a capture offers
    // "transcribe", a running capture that is not notes-only offers nothing, and a notes-only one
    // offers "stop".
    calls.setCurrent(DetectedCall{QStringLiteral("Zoom"), QString(), QString()});
    EXPECT_EQ(notes.listen(), QStringLiteral("transcribe"));
    capture.setState(CaptureState::recording());
    EXPECT_EQ(notes.listen(), QString()) << "a take that is not notes-only shows no button";
    ASSERT_EQ(notes.rows().size(), 1) << "a running capture shows its live lines";
    EXPECT_FALSE(row(0)[QStringLiteral("final")].toBool());
    // Setting this field does not announce a change the way setState() does, so the island is told
    // to read its controls again before the button is checked.
    capture.notes = true;
    island.refreshControls();
    EXPECT_EQ(notes.listen(), QStringLiteral("stop"));

    // Both the take and the call are ended first, so that the pane is back on the two stored
    // lines. Otherwise the live line would be listed and the count below would prove nothing about
    // the tour.
    capture.setState(CaptureState());
    calls.setCurrent(std::nullopt);
    island.setTourTranscript(std::vector<TranscriptLine>{line(TranscriptLine::Speaker::them, "Pretend")});
    EXPECT_EQ(notes.rows().size(), 2) << "the tour's lines belong to the sample meeting only";
    // The key is what makes this the sample meeting. The tour's lines were set earlier, while
    // another meeting was shown, and must appear as soon as this one is.
    Meeting* sample = store->insert(std::make_unique<Meeting>(SampleMeeting::key, QString(),
                                                              QStringLiteral("Sample"), MeetingSource::panel));
    island.seedIslandForPreview(sample, true, IslandState::Panel::notes, 300);
    ASSERT_EQ(notes.rows().size(), 1) << "the sample meeting shows the tour's lines";
    EXPECT_EQ(row(0)[QStringLiteral("plain")], QStringLiteral("Pretend"));
}

// With no lines the pane says what the capture does: nothing, listening, or recording a take whose transcript is
// written later (no speech model on this computer yet): never "Listening…" all through such a call.
TEST_F(IslandPanesTest, NotesWithoutLinesSayWhatTheCaptureDoes)
{
    ScopedVirtualTime time;
    FakeCallDetector calls;
    FakeCapture capture;
    IslandState island({.calls = &calls, .capture = &capture, .previewMode = true});
    island.seedIslandForPreview(meeting, true, IslandState::Panel::notes, 300);
    IslandNotes notes;
    notes.setIsland(&island);
    // `waits` says that the transcript has to wait for a speech model. It changes the texts only
    // during a take, recording or paused; the last case leaves it set with no take and expects the
    // idle texts.
    struct Case {
        const char* name;
        CaptureState state;
        bool waits;
        QString title, line;
    };
    const Case cases[] = {
        {"no take", CaptureState(), false, QStringLiteral("Nothing written down yet"), QStringLiteral("No notes yet")},
        {"a take with a speech model", CaptureState::recording(), false, QStringLiteral("Listening\u2026"),
         QStringLiteral("Listening\u2026")},
        {"a take without one", CaptureState::recording(), true, QStringLiteral("Recording, transcript later"),
         QStringLiteral("Recording, transcript later")},
        {"that take paused", CaptureState::paused(), true, QStringLiteral("Recording, transcript later"),
         QStringLiteral("Recording, transcript later")},
        {"after it", CaptureState(), true, QStringLiteral("Nothing written down yet"), QStringLiteral("No notes yet")},
    };
    for (const Case& c : cases) {
        // The flag is set before the state, so that it is already in place when the change of
        // state reaches the pane. The cases share one capture, so each sets both values.
        capture.session().setTranscriptWaitsForModel(c.waits);
        capture.setState(c.state);
        // The empty texts only matter without lines. There are none here because the fake has no
        // live lines and no search host is attached.
        EXPECT_FALSE(notes.hasLines()) << c.name;
        EXPECT_EQ(notes.emptyTitle(), c.title) << c.name;
        EXPECT_EQ(notes.emptyLine(), c.line) << c.name;
    }
    // The last case ended without a take, so the recording state is brought back to read the
    // longer text for a transcript that comes later.
    capture.session().setTranscriptWaitsForModel(true);
    capture.setState(CaptureState::recording());
    EXPECT_TRUE(notes.emptyDetail().contains(QStringLiteral("once it is ready"))) << notes.emptyDetail().toStdString();
}

TEST(IslandBrief, RowsShowWhatThereIsAndPendingCountsTheRest)
{
    // Builds n tasks named "Task 1" to "Task n". The rows need only their texts, so the first
    // field stays null.
    const auto pending = [](int n) {
        std::vector<MeetingBrief::Pending> list;
        for (int i = 0; i < n; ++i)
            list.push_back({nullptr, QStringLiteral("Task %1").arg(i + 1), QString()});
        return list;
    };
    struct Case {
        const char* name;
        MeetingBrief brief;
        std::vector<IslandBrief::Row> rows;
    };
    // More is filled in than may show: the promise takes the "Last time" row and the wish is left
    // out, three tasks become the first and "+2 more", and the third topic of today is dropped.
    MeetingBrief promised;
    promised.promised = {QStringLiteral("Send the deck")};
    promised.wanted = {QStringLiteral("A discount")};
    promised.pending = pending(3);
    promised.today = {QStringLiteral("Pricing"), QStringLiteral("Timeline"), QStringLiteral("Next steps")};
    MeetingBrief onePending;
    onePending.pending = pending(1);
    MeetingBrief fallbackOnly;
    fallbackOnly.fallback = QStringLiteral("First look at the redesign.");
    fallbackOnly.today = {QStringLiteral("Pricing")};
    MeetingBrief emptyFallback;
    emptyFallback.fallback = QString();
    emptyFallback.today = {QStringLiteral("Only today")};
    const Case cases[] = {
        {"a promise leads; three tasks; the first two of today", promised,
         {{QStringLiteral("Last time"), QStringLiteral("You promised: Send the deck")},
          {QStringLiteral("Pending"), QStringLiteral("Task 1 · +2 more")},
          {QStringLiteral("Today"), QStringLiteral("Pricing · Timeline")}}},
        {"one task stands alone", onePending, {{QStringLiteral("Pending"), QStringLiteral("Task 1")}}},
        {"the overview as the headline", fallbackOnly,
         {{QStringLiteral("Last time"), QStringLiteral("First look at the redesign.")},
          {QStringLiteral("Today"), QStringLiteral("Pricing")}}},
        {"an empty overview gives no row", emptyFallback, {{QStringLiteral("Today"), QStringLiteral("Only today")}}},
    };
    // Whole lists of rows are compared, so their order and the absence of further rows are checked
    // along with the texts.
    for (const Case& c : cases)
        EXPECT_EQ(IslandBrief::rowsOf(c.brief), c.rows) << c.name;
    MeetingBrief who;
    who.who = QStringLiteral("Dana Ruiz");
    who.when = QStringLiteral("3 Mar");
    EXPECT_EQ(IslandBrief::headerOf(who), QStringLiteral("Dana Ruiz · 3 Mar"));
}

TEST(IslandBrief, ShowsWhileArmedAndGoesTwoMinutesAfterTheStart)
{
    ScopedVirtualTime time;
    IslandState island({});
    Meeting met(QStringLiteral("event:last"), QString(), QStringLiteral("Last"), MeetingSource::panel);
    Meeting armed(QStringLiteral("event:now"), QString(), QStringLiteral("Now"), MeetingSource::panel);
    // The start lies 60 seconds ahead on the virtual clock, so the card has to last through the
    // wait and then for its time after the start.
    armed.setStartDate(time.clock.now().addSecs(60));
    MeetingBrief brief;
    // This is the meeting that a click on the card opens, not the one that is armed.
    brief.previous = &met;
    brief.who = QStringLiteral("Dana");
    brief.when = QStringLiteral("3 Mar");
    brief.decided = {QStringLiteral("Ship in May")};

    IslandBrief card;
    card.setIsland(&island);
    island.setBriefCache(&brief);
    EXPECT_FALSE(card.shown()) << "no meeting armed: no card, though the cache holds one";
    island.arm(&armed, true);
    // Advancing by 0 does not move the time: the start is still 60 seconds away when the card is
    // checked.
    time.clock.advance(0);
    ASSERT_TRUE(card.shown());
    EXPECT_EQ(card.tip(), QStringLiteral("Open the last meeting with Dana"));
    ASSERT_EQ(card.rows().size(), 1);
    EXPECT_EQ(card.rows()[0].toMap()[QStringLiteral("text")].toString(), QStringLiteral("Decided: Ship in May"));

    std::vector<Meeting*> opened;
    // A lambda connected without a context object is called directly, so `opened` is already
    // filled when open() returns.
    QObject::connect(&island, &IslandState::briefOpenWanted, [&](Meeting* m) { opened.push_back(m); });
    card.open();
    EXPECT_EQ(opened, std::vector<Meeting*>{&met}) << "a click opens the earlier meeting";

    // In milliseconds: the 60 seconds up to the start plus the time allowed after it. The limit
    // itself still counts as shown; one second more takes the card away.
    time.clock.advance((60 + IslandState::briefAfterStartSeconds) * 1000);
    EXPECT_TRUE(card.shown()) << "exactly two minutes after the start it still shows";
    time.clock.advance(1000);
    EXPECT_FALSE(card.shown()) << "past two minutes after the start the card goes by itself";
    card.open();
    EXPECT_EQ(opened.size(), 1u) << "a gone card opens nothing";

    // A meeting without a start keeps its card while armed; the cache emptied takes it away.
    Meeting open(QStringLiteral("event:open"), QString(), QStringLiteral("Open"), MeetingSource::panel);
    island.arm(&open, true);
    time.clock.advance(0);
    // One hour, far past the limit of a meeting with a start. Without a start there is nothing to
    // count from, so time alone never ends this card.
    time.clock.advance(3'600'000);
    EXPECT_TRUE(card.shown());
    island.setBriefCache(nullptr);
    EXPECT_FALSE(card.shown());
    // The cache is put back before disarming. With it still empty the card would be hidden anyway,
    // and the next check would say nothing about disarm().
    island.setBriefCache(&brief);
    island.disarm(QStringLiteral("test"));
    EXPECT_FALSE(card.shown()) << "disarmed: no card";
    EXPECT_NE(island.briefCache(), nullptr) << "the cache is kept for the next arming";
}
