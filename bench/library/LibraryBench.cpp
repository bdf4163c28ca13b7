// The meeting store against bare prepared SQLite statements on the same file, for libraries of 1,000, 10,000
// and 50,000 meetings (each with people and resources).
//
//   build/bin/bench_library [--benchmark_filter=...]
//
// The twin rows time the launch passes on a library of 60,000 meetings with 300 twin pairs (each run on a fresh
// copy of the file, opened before the clock starts).
//
// "Store" rows go through MeetingStore; "Bare" rows run the same query with one prepared statement and read the
// same columns into a plain struct. "Warm" store rows run on an open store whose records are already loaded
// (the usual case in the running application); "Cold" rows open a new store first (not timed).
#include "base/Log.h"
#include "base/LogMessages.h"
#include "library/MeetingStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>

namespace {

QString g_root;

QString supportFor(int64_t n) { return g_root + QStringLiteral("/library-%1").arg(n); }

QString meetCodeFor(int64_t i)
{
    // A distinct "abc-defg-hij" code per meeting.
    QString code;
    int64_t v = i * 7919 + 12345;
    for (int k = 0; k < 10; ++k) {
        code.append(QChar('a' + static_cast<char>(v % 26)));
        v /= 26;
        if (k == 2 || k == 6)
            code.append(QLatin1Char('-'));
    }
    return code;
}

// Visits the meetings in a scattered order, so no lookup repeats the one before.
int64_t spread(int64_t step, int64_t n) { return (step * 7919) % n; }

QString eventKey(int64_t i) { return QStringLiteral("event:ev-%1").arg(i); }
QString urlFor(int64_t i) { return QStringLiteral("https://meet.google.com/%1?authuser=0").arg(meetCodeFor(i)); }

// Builds the library once per size, through the store itself, in one transaction.
void ensureLibrary(int64_t n)
{
    static std::map<int64_t, bool> built;
    if (built[n])
        return;
    built[n] = true;
    MeetingStore::Options options;
    options.supportFolder = supportFor(n);
    options.autosave = false;
    MeetingStore store(options);
    const int64_t pool = std::max<int64_t>(50, n / 4);
    std::mt19937 random(42);
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    for (int64_t i = 0; i < n; ++i) {
        auto made = std::make_unique<Meeting>(eventKey(i), urlFor(i), QStringLiteral("Meeting %1").arg(i), MeetingSource::calendar);
        made->setCreatedAt(base.addSecs(i * 600));
        made->setStartDate(base.addSecs(i * 600 + 3600));
        made->setCalendarEventID(QStringLiteral("ev-%1").arg(i));
        made->setScript(QStringLiteral("Agenda for meeting %1\n\nSecond paragraph with a few more words.").arg(i));
        if (i % 3 == 0) {
            made->setVideoFilename(QStringLiteral("%1.mov").arg(i));
            made->setTranscriptFilename(QStringLiteral("%1.json").arg(i));
            made->setDurationSeconds(1800.0 + static_cast<double>(i % 600));
        }
        Meeting* m = store.insert(std::move(made));
        std::vector<MeetingStore::Participant> people;
        for (int k = 0; k < 3; ++k)
            people.push_back({QStringLiteral("person%1@example.com").arg(random() % pool), QStringLiteral("Person")});
        // attach() saves after each call; the build wants one transaction, so add people through the record API.
        for (const auto& p : people) {
            Person* person = store.personWithEmail(p.email);
            if (!person)
                person = store.insert(std::make_unique<Person>(p.email, p.name));
            store.addPerson(m, person);
        }
        for (int k = 0; k < 2; ++k) {
            auto r = std::make_unique<Resource>(Resource::Kind::link, QStringLiteral("Doc %1").arg(k),
                                                QStringLiteral("https://docs.example.com/%1/%2").arg(i).arg(k), 0);
            r->setOrder(k);
            store.insert(std::move(r))->setMeeting(m);
        }
    }
    store.save();
}

std::unique_ptr<MeetingStore> openStore(int64_t n)
{
    ensureLibrary(n);
    MeetingStore::Options options;
    options.supportFolder = supportFor(n);
    options.autosave = false;
    return std::make_unique<MeetingStore>(options);
}

MeetingStore& warmStore(int64_t n)
{
    static std::map<int64_t, std::unique_ptr<MeetingStore>> stores;
    auto& slot = stores[n];
    if (!slot) {
        slot = openStore(n);
        (void)slot->allMeetings(); // load every record once
    }
    return *slot;
}

// --- Bare SQLite ---------------------------------------------------------------------------------------------

struct BareMeeting {
    int64_t pk = 0;
    QString key, url, calendarEventID, title, source, script, highlighted, spans, notes, notesSpans, prep, video, audio,
        transcript, language, voices, speaking, summary, resolved;
    bool titleLocked = false;
    int64_t createdAt = 0, startDate = 0, endDate = 0, videoDeletedAt = 0;
    double duration = 0;
};

QString col(sqlite3_stmt* st, int i)
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(st, i)) : QString();
}

BareMeeting readBare(sqlite3_stmt* st)
{
    BareMeeting m;
    m.pk = sqlite3_column_int64(st, 0);
    m.key = col(st, 1);
    m.url = col(st, 2);
    m.calendarEventID = col(st, 3);
    m.title = col(st, 4);
    m.titleLocked = sqlite3_column_int(st, 5) != 0;
    m.createdAt = sqlite3_column_int64(st, 6);
    m.startDate = sqlite3_column_int64(st, 7);
    m.endDate = sqlite3_column_int64(st, 8);
    m.source = col(st, 9);
    m.script = col(st, 10);
    m.highlighted = col(st, 11);
    m.spans = col(st, 12);
    m.notes = col(st, 13);
    m.notesSpans = col(st, 14);
    m.prep = col(st, 15);
    m.duration = sqlite3_column_double(st, 16);
    m.video = col(st, 17);
    m.audio = col(st, 18);
    m.transcript = col(st, 19);
    m.language = col(st, 20);
    m.voices = col(st, 21);
    m.speaking = col(st, 22);
    m.summary = col(st, 23);
    m.videoDeletedAt = sqlite3_column_int64(st, 24);
    m.resolved = col(st, 25);
    return m;
}

#define COLUMNS                                                                                                        \
    "pk,key,url,calendarEventID,title,titleLocked,createdAt,startDate,endDate,source,script,highlightedPrompts,"       \
    "spansJSON,notes,notesSpansJSON,preparationPrompt,durationSeconds,videoFilename,audioFilename,"                    \
    "transcriptFilename,transcriptLanguage,voicesJSON,speakingJSON,summaryJSON,videoDeletedAt,resolvedTasksJSON"

sqlite3* openBare(int64_t n)
{
    ensureLibrary(n);
    sqlite3* db = nullptr;
    sqlite3_open_v2((supportFor(n) + QStringLiteral("/Mivo-v2.store")).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

std::vector<BareMeeting> runBare(sqlite3_stmt* st)
{
    std::vector<BareMeeting> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(readBare(st));
    sqlite3_reset(st);
    return rows;
}

struct Bare {
    explicit Bare(int64_t n) : db(openBare(n)) {}
    ~Bare()
    {
        for (auto* st : statements)
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        statements.push_back(st);
        return st;
    }
    sqlite3* db;
    std::vector<sqlite3_stmt*> statements;
};

void bindText(sqlite3_stmt* st, int i, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// --- Benchmarks ------------------------------------------------------------------------------------------------

void Store_OpenAndLoadList(benchmark::State& state)
{
    ensureLibrary(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(openStore(state.range(0))->allMeetings().size());
}

void Bare_OpenAndLoadList(benchmark::State& state)
{
    ensureLibrary(state.range(0));
    for (auto _ : state) {
        Bare bare(state.range(0));
        sqlite3_stmt* st = bare.prepare("SELECT " COLUMNS " FROM meeting ORDER BY createdAt DESC");
        benchmark::DoNotOptimize(runBare(st).size());
    }
}

void Store_FetchKey(benchmark::State& state)
{
    MeetingStore& store = warmStore(state.range(0));
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.fetch(eventKey(spread(i++, state.range(0)))));
}

void Bare_FetchKey(benchmark::State& state)
{
    Bare bare(state.range(0));
    sqlite3_stmt* st = bare.prepare("SELECT " COLUMNS " FROM meeting WHERE key=? LIMIT 1");
    int64_t i = 0;
    for (auto _ : state) {
        bindText(st, 1, eventKey(spread(i++, state.range(0))));
        benchmark::DoNotOptimize(runBare(st).size());
    }
}

void Store_RecordedMeetings(benchmark::State& state)
{
    MeetingStore& store = warmStore(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.recordedMeetings().size());
}

void StoreCold_RecordedMeetings(benchmark::State& state)
{
    ensureLibrary(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openStore(state.range(0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->recordedMeetings().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void Bare_RecordedMeetings(benchmark::State& state)
{
    Bare bare(state.range(0));
    sqlite3_stmt* st = bare.prepare("SELECT " COLUMNS " FROM meeting WHERE videoFilename IS NOT NULL OR audioFilename IS NOT NULL "
                                    "OR transcriptFilename IS NOT NULL OR videoDeletedAt IS NOT NULL ORDER BY createdAt DESC");
    for (auto _ : state)
        benchmark::DoNotOptimize(runBare(st).size());
}

void Store_MeetingWithURL(benchmark::State& state)
{
    // The link key is not stored (meetings are keyed by their events), so the lookup searches the links.
    MeetingStore& store = warmStore(state.range(0));
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.meetingWithURL(urlFor(spread(i++, state.range(0)))));
}

void Bare_MeetingWithURL(benchmark::State& state)
{
    Bare bare(state.range(0));
    sqlite3_stmt* byKey = bare.prepare("SELECT " COLUMNS " FROM meeting WHERE key=? LIMIT 1");
    sqlite3_stmt* byLink = bare.prepare("SELECT pk,key,url FROM meeting WHERE url LIKE ? ESCAPE '\\'");
    int64_t i = 0;
    for (auto _ : state) {
        const int64_t which = spread(i++, state.range(0));
        bindText(byKey, 1, QStringLiteral("link:") + meetCodeFor(which));
        benchmark::DoNotOptimize(runBare(byKey).size());
        bindText(byLink, 1, QLatin1Char('%') + meetCodeFor(which) + QLatin1Char('%'));
        int64_t found = 0;
        while (sqlite3_step(byLink) == SQLITE_ROW)
            found = sqlite3_column_int64(byLink, 0);
        sqlite3_reset(byLink);
        benchmark::DoNotOptimize(found);
    }
}

void Store_SaveOneChangedMeeting(benchmark::State& state)
{
    MeetingStore& store = warmStore(state.range(0));
    Meeting* m = store.fetch(eventKey(state.range(0) / 2));
    int64_t i = 0;
    for (auto _ : state) {
        m->setTitle(QStringLiteral("Renamed %1").arg(i++));
        benchmark::DoNotOptimize(store.save());
    }
}

void Bare_SaveOneChangedMeeting(benchmark::State& state)
{
    Bare bare(state.range(0));
    // The same write: every field of the row, in one transaction.
    sqlite3_stmt* st = bare.prepare("UPDATE meeting SET key=?2,url=?3,calendarEventID=?4,title=?5,titleLocked=?6,createdAt=?7,"
                                    "startDate=?8,endDate=?9,source=?10,script=?11,highlightedPrompts=?12,spansJSON=?13,"
                                    "notes=?14,notesSpansJSON=?15,preparationPrompt=?16,durationSeconds=?17,videoFilename=?18,"
                                    "audioFilename=?19,transcriptFilename=?20,transcriptLanguage=?21,voicesJSON=?22,"
                                    "speakingJSON=?23,summaryJSON=?24,videoDeletedAt=?25,resolvedTasksJSON=?26 WHERE pk=?1");
    sqlite3_stmt* read = bare.prepare("SELECT " COLUMNS " FROM meeting WHERE key=?");
    bindText(read, 1, eventKey(state.range(0) / 2 + 1));
    BareMeeting m = runBare(read).at(0);
    int64_t i = 0;
    for (auto _ : state) {
        m.title = QStringLiteral("Renamed %1").arg(i++);
        sqlite3_exec(bare.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, m.pk);
        const QString texts[] = {m.key, m.url, m.calendarEventID, m.title};
        for (int k = 0; k < 4; ++k)
            bindText(st, 2 + k, texts[k]);
        sqlite3_bind_int(st, 6, m.titleLocked);
        sqlite3_bind_int64(st, 7, m.createdAt);
        sqlite3_bind_int64(st, 8, m.startDate);
        sqlite3_bind_int64(st, 9, m.endDate);
        const QString more[] = {m.source, m.script, m.highlighted, m.spans, m.notes, m.notesSpans, m.prep};
        for (int k = 0; k < 7; ++k)
            bindText(st, 10 + k, more[k]);
        sqlite3_bind_double(st, 17, m.duration);
        const QString files[] = {m.video, m.audio, m.transcript, m.language, m.voices, m.speaking, m.summary};
        for (int k = 0; k < 7; ++k)
            bindText(st, 18 + k, files[k]);
        sqlite3_bind_int64(st, 25, m.videoDeletedAt);
        bindText(st, 26, m.resolved);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_exec(bare.db, "COMMIT", nullptr, nullptr, nullptr));
    }
}

// --- Twin merging at launch: 60,000 meetings, 300 of them with a twin -----------------------------------------

constexpr int64_t twinLibrarySize = 60'000;
constexpr int64_t twinPairs = 300;

QString twinTemplate() { return g_root + QStringLiteral("/twins-template"); }

// Writes the library once with bare statements (the store makes the schema): every meeting a calendar row of
// its own call; the first `twinPairs` calls also have a row made for their link 10 s later, in the same minute.
// A third of those pairs are recorded on both sides: the merge keeps a take and copies the survivor's links.
void ensureTwinLibrary()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    {
        MeetingStore::Options options;
        options.supportFolder = twinTemplate();
        options.autosave = false;
        MeetingStore schema(options);
    }
    sqlite3* db = nullptr;
    sqlite3_open((twinTemplate() + QStringLiteral("/Mivo-v2.store")).toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO meeting(key,url,calendarEventID,title,createdAt,startDate,source,script,videoFilename,urlFolded) "
                           "VALUES(?1,?2,?3,?4,?5,?6,'calendar',?7,?8,lower(?2))", -1, &row, nullptr);
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO resource(id,kindRaw,name,location,addedAt,\"order\",meeting) VALUES(?1,'link','Doc',?2,0,?3,?4)",
                       -1, &link, nullptr);
    const int64_t base = 1'750'000'000'000;
    auto add = [&](const QString& key, int64_t i, int64_t startOffsetMs, bool script, bool recorded) {
        sqlite3_reset(row);
        bindText(row, 1, key);
        bindText(row, 2, urlFor(i));
        if (key.startsWith(QLatin1String("event:")))
            bindText(row, 3, QStringLiteral("ev-%1").arg(i));
        else
            sqlite3_bind_null(row, 3);
        bindText(row, 4, QStringLiteral("Meeting %1").arg(i));
        sqlite3_bind_int64(row, 5, base + i * 600'000 + startOffsetMs);
        sqlite3_bind_int64(row, 6, base + i * 600'000 + 3'600'000 + startOffsetMs);
        bindText(row, 7, script ? QStringLiteral("Agenda for meeting %1").arg(i) : QString());
        if (recorded)
            bindText(row, 8, QStringLiteral("%1-%2.mov").arg(key.left(5)).arg(i));
        else
            sqlite3_bind_null(row, 8);
        sqlite3_step(row);
        return sqlite3_last_insert_rowid(db);
    };
    for (int64_t i = 0; i < twinLibrarySize - twinPairs; ++i) {
        const bool twinned = i < twinPairs;
        const bool bothRecorded = twinned && i % 3 == 0;
        const int64_t pk = add(eventKey(i), i, 0, true, i % 3 == 0);
        for (int k = 0; k < 2; ++k) {
            sqlite3_reset(link);
            bindText(link, 1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            bindText(link, 2, QStringLiteral("https://docs.example.com/%1/%2").arg(i).arg(k));
            sqlite3_bind_int64(link, 3, k);
            sqlite3_bind_int64(link, 4, pk);
            sqlite3_step(link);
        }
        if (twinned)
            add(QStringLiteral("link:") + meetCodeFor(i), i, 10'000, false, bothRecorded);
    }
    sqlite3_finalize(row);
    sqlite3_finalize(link);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A fresh copy of the unmerged library, opened (not timed).
std::unique_ptr<MeetingStore> freshTwinLibrary()
{
    ensureTwinLibrary();
    const QString work = g_root + QStringLiteral("/twins-work");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QFile::copy(twinTemplate() + QStringLiteral("/Mivo-v2.store"), work + QStringLiteral("/Mivo-v2.store"));
    MeetingStore::Options options;
    options.supportFolder = work;
    options.autosave = false;
    return std::make_unique<MeetingStore>(options);
}

// mergeTwins() on a store just opened: what launch pays for the merge.
void StoreCold_MergeTwins(benchmark::State& state)
{
    int64_t after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = freshTwinLibrary();
        state.ResumeTiming();
        store->mergeTwins();
        state.PauseTiming();
        after = static_cast<int64_t>(store->allMeetings().size());
        store.reset();
        state.ResumeTiming();
    }
    // Two thirds of the pairs fold into one row; the recorded third keeps a take.
    state.counters["meetings_after"] = static_cast<double>(after);
}

// Every launch pass in launch order on a store just opened (the media folder is empty, so the sweep only reads).
void StoreCold_LaunchPasses(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = freshTwinLibrary();
        state.ResumeTiming();
        store->repairTakes();
        store->mergeTwins();
        store->repairQuickMeets();
        benchmark::DoNotOptimize(store->recordedMeetings());
        store->purgePreviewFixtures();
        store->binAllHeld();
        benchmark::DoNotOptimize(store->sweepOrphanedMedia());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

// Opening the 60,000-meeting file as the launch does: the constructor (what the main thread pays before the rest
// of the launch goes on; the page check runs on a worker meanwhile) ...
void StoreCold_ConstructTwinLibrary(benchmark::State& state)
{
    ensureTwinLibrary();
    for (auto _ : state) {
        MeetingStore::Options options;
        options.supportFolder = twinTemplate();
        options.autosave = false;
        auto store = std::make_unique<MeetingStore>(options);
        state.PauseTiming();
        benchmark::DoNotOptimize(store->opened());
        store.reset();
        state.ResumeTiming();
    }
}

// ... and until the page check's verdict is in: the schema check and the check that reads every page.
void StoreCold_OpenTwinLibrary(benchmark::State& state)
{
    ensureTwinLibrary();
    for (auto _ : state) {
        MeetingStore::Options options;
        options.supportFolder = twinTemplate();
        options.autosave = false;
        MeetingStore store(options);
        benchmark::DoNotOptimize(store.opened());
    }
}

BENCHMARK(StoreCold_ConstructTwinLibrary)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreCold_OpenTwinLibrary)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreCold_MergeTwins)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreCold_LaunchPasses)->Iterations(2)->Unit(benchmark::kMillisecond);

#define SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(Store_OpenAndLoadList) SIZES;
BENCHMARK(Bare_OpenAndLoadList) SIZES;
BENCHMARK(Store_FetchKey) SIZES;
BENCHMARK(Bare_FetchKey) SIZES;
BENCHMARK(Store_RecordedMeetings) SIZES;
BENCHMARK(StoreCold_RecordedMeetings) SIZES;
BENCHMARK(Bare_RecordedMeetings) SIZES;
BENCHMARK(Store_MeetingWithURL) SIZES;
BENCHMARK(Bare_MeetingWithURL) SIZES;
BENCHMARK(Store_SaveOneChangedMeeting) SIZES;
BENCHMARK(Bare_SaveOneChangedMeeting) SIZES;

} // namespace

int main(int argc, char** argv)
{
    LogMessages::install(); // our category lines keep the log format, and Log::muted silences them
    QCoreApplication app(argc, argv);
    Log::muted = true;
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/mivo-bench-library-XXXXXX"));
    g_root = root.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
