#include "devtools/FilesPreviews.h"

#include "capture/ScreenToRecord.h"
#include "core/AppModel.h"
#include "files/CopyAndDrag.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/SampleContent.h"
#include "library/MeetingStore.h"
#include "library/SafeFileName.h"
#include "preferences/Settings.h"
#include "recordings/RecordingsPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace PreviewRenderer {

namespace {

// A file of 2,048 bytes of value 1 in the store's media folder; its name.
QString fixtureFile(MeetingStore& store, const QString& name)
{
    QFile file(store.mediaDirectory() + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray(2048, '\x01'));
    return name;
}

void removeQuietly(MeetingStore& store, const QString& name) { QFile::remove(store.mediaDirectory() + QLatin1Char('/') + name); }

Resource* screenshotOf(MeetingStore& store, Meeting* meeting, const QString& name, const QString& location)
{
    auto shot = std::make_unique<Resource>(Resource::Kind::image, name, location, 2048);
    Resource* stored = store.insert(std::move(shot));
    if (!stored)
        return nullptr;
    stored->setCapturedAt(QDateTime::currentDateTimeUtc());
    stored->setMeeting(meeting);
    return stored;
}

bool hasKey(const std::vector<Meeting*>& meetings, const QString& key)
{
    return std::any_of(meetings.begin(), meetings.end(), [&](const Meeting* m) { return m->key() == key; });
}

// A removed meeting file is held until Undo puts it and its row back. Passed over without the sample meeting or
// when the file cannot be added.
void removedFileCheck(Fixture& fixture)
{
    MeetingStore* store = &memoryStore(fixture);
    Meeting* sample = store->fetch(SampleMeeting::key);
    if (!sample)
        sample = store->ensureSample();
    if (!sample)
        return;
    QTemporaryDir scratch;
    const QString chosen = scratch.filePath(QStringLiteral("Undo check.txt"));
    {
        QFile f(chosen);
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            return;
    }
    Resource* added = store->addFile(QUrl::fromLocalFile(chosen), sample);
    if (!added)
        return;
    const QString mediaFile = store->mediaDirectory() + QLatin1Char('/') + added->location();
    const QUuid id = added->id();
    const MeetingStore::RemovedResource record = store->removeHolding(added);
    const auto listed = [&]() -> Resource* {
        for (Resource* r : sample->resources())
            if (r->id() == id)
                return r;
        return nullptr;
    };
    const bool setAside = !QFileInfo::exists(mediaFile) && !listed();
    store->restore(record);
    Resource* back = listed();
    const bool restored = QFileInfo::exists(mediaFile) && back && back->name() == QStringLiteral("Undo check.txt");
    if (back)
        store->remove(back, false);
    MIVO_CHECK(setAside && restored, "A removed file is set aside, and Undo puts it and its row back");
}

// No window and no screen: every query about windows answers empty.
class NoScreens final : public ScreenSource {
public:
    std::vector<ScreenMonitor> monitors() override { return {}; }
    std::vector<ScreenWindow> windows() override { return {}; }
    std::unique_ptr<ScreenGrab> grab(const ScreenGrabOptions&, ScreenGrabCallbacks) override { return nullptr; }
};

// Copying a line and naming dragged copies, undo, the held removal of a meeting file, the screen a recording takes
// and the file last opened from the island.
void runUndoChecks()
{
    const CopyAndDrag::Line copied{134, false, QStringLiteral("We can stretch the budget."), QString()};
    MIVO_CHECK(CopyAndDrag::text(copied, QStringLiteral("Priya")) == QStringLiteral("[2:14] Priya: We can stretch the budget."),
               "A copied line has its time, its speaker and its words");
    CheckRunner::precondition(SafeFileName::make(QStringLiteral("Q3 / plan: v2")) == QStringLiteral("Q3 - plan- v2") &&
                                  SafeFileName::make(QStringLiteral("  \n ")) == QStringLiteral("Mivo") &&
                                  SafeFileName::make(QString(300, QLatin1Char('a')), QStringLiteral(".txt")).toUtf8().size() == 255,
                              [] { return QStringLiteral("Dragged names are safe for Files"); });

    auto fixture = base();
    AppModel& model = *fixture->model;
    bool committed = false;
    bool undone = false;
    model.statusLine()->offerUndo(QStringLiteral("Removed"), [&] { committed = true; }, [&] { undone = true; });
    if (const auto& offer = model.statusLine()->statusUndo())
        model.statusLine()->undo(offer->id);
    CheckRunner::precondition(undone && !committed && !model.statusLine()->statusUndo() && model.statusLine()->pendingCount() == 0,
                              [] { return QStringLiteral("Undo takes it back, and it is never done after"); });
    removedFileCheck(*fixture);

    CheckRunner::precondition(Settings().recordScreen == QStringLiteral("call"),
                              [] { return QStringLiteral("Recordings take the call's screen unless told otherwise"); });
    NoScreens screens;
    MIVO_CHECK(!ScreenToRecord::displayOfFrontWindow(screens, -1).has_value(), "No window, no screen: the main one is used");
    auto tour = base();
    tour->model->whiteboard().setLastFile(std::nullopt);
    CheckRunner::precondition(!tour->model->whiteboard().fileInFront().has_value(),
                              [] { return QStringLiteral("With no file from the notch, Alt+W is the board"); });
}

// A merged pair of records keeps the second take with its own copy of the script's file.
void runMergedTakeChecks()
{
    auto fixture = base();
    MeetingStore* store = &memoryStore(*fixture);
    if (!store)
        return;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QString link = QStringLiteral("https://meet.google.com/xyz-abcd-efg");
    Meeting* base = store->insert(std::make_unique<Meeting>(QStringLiteral("event:prep"), link, QStringLiteral("Prepared call"), MeetingSource::panel));
    Meeting* other = store->insert(std::make_unique<Meeting>(QStringLiteral("event:other"), link, QStringLiteral("Other call"), MeetingSource::panel));
    if (!base || !other)
        CheckRunner::preconditionFailure(QStringLiteral("the merge fixture could not be stored"));
    base->setStartDate(t);
    base->setScript(QStringLiteral("Open the brief"));
    base->setVideoFilename(QStringLiteral("fixture-prep.mov"));
    other->setStartDate(t);
    other->setVideoFilename(QStringLiteral("fixture-other.mov"));
    QFile file(store->mediaDirectory() + QStringLiteral("/merge-fixture.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write("Brief for test") != 14)
        CheckRunner::preconditionFailure(QStringLiteral("the merge fixture file could not be written"));
    file.close();
    Resource* brief = store->insert(std::make_unique<Resource>(Resource::Kind::document, QStringLiteral("brief.txt"), QStringLiteral("merge-fixture.txt"), 14));
    brief->setMeeting(base);
    if (auto text = Meeting::encodeSpans({ScriptSpan::make(0, 14, {{ScriptSpan::Kind::file, brief->idText()}})}))
        base->setSpansJSON(*text);
    store->save();
    store->mergeTwins();

    std::vector<Meeting*> takes;
    for (Meeting* m : store->allMeetings())
        if (m->key().startsWith(QStringLiteral("event:prep#take")))
            takes.push_back(m);
    MIVO_CHECK(takes.size() == 1 && takes.front()->hasRecording(), "merging two recorded records preserves the second take");
    Meeting* take = takes.front();
    const auto firstTarget = [](const Meeting* m) -> QString {
        const std::vector<ScriptSpan> spans = Meeting::decodeSpans(m->spansJSON(), m->script());
        if (spans.empty())
            return {};
        for (const ScriptSpan::Attachment& a : spans.front().attachments())
            if (a.kind == ScriptSpan::Kind::file)
                return a.target;
        return {};
    };
    const auto ownResource = [](const Meeting* m, const QString& target) -> Resource* {
        for (Resource* r : m->resources())
            if (!target.isEmpty() && r->idText() == target)
                return r;
        return nullptr;
    };
    Resource* copy = ownResource(take, firstTarget(take));
    const std::optional<QUrl> address = copy ? store->fileURL(copy) : std::nullopt;
    MIVO_CHECK(copy && take->script() == QStringLiteral("Open the brief") && address && QFileInfo::exists(address->toLocalFile()),
               "a merged take owns a readable copy of its teleprompter attachment");
    if (auto text = Meeting::encodeSpans(base->spans()))
        take->setSpansJSON(*text);
    store->repairResourceAttachments(take);
    MIVO_CHECK(!take->resources().empty() && ownResource(take, firstTarget(take)), "legacy take attachment IDs are repaired from the base meeting");
}

// Deleting meetings, takes, videos and files, and their undo.
void runDeletionChecks()
{
    auto fixture = base();
    AppModel& model = *fixture->model;
    MeetingStore* store = &memoryStore(*fixture);
    MIVO_CHECK(QDir(store->mediaDirectory()).absolutePath().startsWith(QDir::tempPath()), "Preview checks must never point at the real Media folder");

    Meeting* a = store->adHocMeeting(QStringLiteral("Delete fixture A"));
    a->setVideoFilename(fixtureFile(*store, QStringLiteral("fixture-a.mov")));
    a->setTranscriptFilename(fixtureFile(*store, QStringLiteral("fixture-a.json")));
    a->setSummaryJSON(QString::fromUtf8(sampleSummary().encode()));
    a->setScript(QStringLiteral("Keep this script."));
    Resource* shotA = screenshotOf(*store, a, QStringLiteral("Screenshot A.png"), fixtureFile(*store, QStringLiteral("fixture-a.png")));
    store->save();
    MIVO_CHECK(store->bytes(a, true) == 2048 && store->bytes(a, false) == 6144, "");

    removeQuietly(*store, QStringLiteral("fixture-a.mov"));
    model.files()->deleteVideo(a);
    MIVO_CHECK(!a->videoFilename() && a->videoDeletedAt(), "video-only delete marks the meeting");
    MIVO_CHECK(a->transcriptFilename() && a->summaryJSON() && a->script() == QStringLiteral("Keep this script.") && a->resources().size() == 1,
               "video-only delete keeps transcript, summary, script and screenshots");
    MIVO_CHECK(hasKey(store->recordedMeetings(), a->key()), "a meeting without its video stays in Recordings");

    a->setScript(QStringLiteral("Open the deck"));
    a->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    if (auto text = Meeting::encodeSpans({ScriptSpan::make(0, 13, {{ScriptSpan::Kind::file, shotA ? shotA->idText() : QString()}})}))
        a->setSpansJSON(*text);
    store->save();
    Meeting* take = store->newTake(a);
    bool copied = false;
    if (take && !take->resources().empty() && !take->spans().empty()) {
        std::vector<Resource*> rs = take->resources();
        std::stable_sort(rs.begin(), rs.end(), [](const Resource* x, const Resource* y) { return x->order() < y->order(); });
        const auto attachments = take->spans().front().attachments();
        const std::optional<QUrl> address = store->fileURL(rs.front());
        copied = !attachments.empty() && attachments.front().kind == ScriptSpan::Kind::file &&
                 attachments.front().target == rs.front()->idText() && address && QFileInfo::exists(address->toLocalFile());
    }
    MIVO_CHECK(copied, "a new take keeps file attachments and copies their media");
    MIVO_CHECK(store->meetingWithURL(a->url()) == a, "a returning call uses the original meeting's preparation, not an old take");

    Meeting* second = store->newTake(a);
    const QString secondKey = second ? second->key() : QString();
    const QString aKey = a->key();
    store->deleteMeeting(a, false);
    MIVO_CHECK(!store->fetch(aKey) && !QFileInfo::exists(store->mediaDirectory() + QStringLiteral("/fixture-a.json")) &&
                   !QFileInfo::exists(store->mediaDirectory() + QStringLiteral("/fixture-a.png")),
               "full delete removes the row, the transcript and the screenshot");
    MIVO_CHECK(store->fetch(secondKey), "deleting one take leaves the others");
    const auto shots = store->screenshots();
    MIVO_CHECK(std::none_of(shots.begin(), shots.end(), [](const Resource* r) { return r->location() == QStringLiteral("fixture-a.png"); }), "");

    Meeting* live = store->fetch(secondKey);
    live->setVideoFilename(QStringLiteral("fixture-live.mov"));
    model.captureSession()->setRecordingMeeting(live);
    setCaptureState(*fixture, CaptureState::recording());
    MIVO_CHECK(model.capture().isRecordingNow(live), "the fixture's take is being recorded");
    model.files()->deleteMeeting(live);
    model.files()->deleteVideo(live);
    model.files()->deleteRecordings({live}, {}, false);
    MIVO_CHECK(store->fetch(secondKey) && live->videoFilename(), "the take being recorded is never deleted");

    setCaptureState(*fixture, CaptureState::idle());
    model.captureSession()->setRecordingMeeting(nullptr);
    Meeting* b = store->adHocMeeting(QStringLiteral("Delete fixture B"));
    b->setTranscriptFilename(fixtureFile(*store, QStringLiteral("fixture-b.json")));
    Resource* shotB = screenshotOf(*store, b, QStringLiteral("Screenshot B.png"), fixtureFile(*store, QStringLiteral("fixture-b.png")));
    store->save();
    model.reloadRecordings();
    model.files()->deleteRecordings({b}, {shotB}, true);
    MIVO_CHECK(store->fetch(b->key()) && QFileInfo::exists(store->mediaDirectory() + QStringLiteral("/fixture-b.png")),
               "Delete videos leaves screenshots and prep");

    removeQuietly(*store, QStringLiteral("fixture-b.json"));
    removeQuietly(*store, QStringLiteral("fixture-b.png"));
    const QString bKey = b->key();
    model.files()->deleteRecordings({b}, {shotB}, false);
    MIVO_CHECK(!hasKey(model.recordingsList()->meetings(), bKey) && store->fetch(bKey), "a deleted recording leaves the list at once and waits for Undo");
    model.statusLine()->commitAllPending();
    MIVO_CHECK(!store->fetch(bKey) && store->screenshots().empty(), "Delete everything removes meetings and their screenshots");

    MIVO_CHECK(RecordingsPage::countLabel(3, 5) == QStringLiteral("3 recordings, 5 screenshots") &&
                   RecordingsPage::countLabel(1, 0) == QStringLiteral("1 recording"),
               "");

    // A two-hour-old stray file in a library whose rows name no media at all: the sweep leaves everything alone.
    const QString strayPath = store->mediaDirectory() + QStringLiteral("/fixture-stray.mov");
    {
        QFile stray(strayPath);
        if (stray.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            stray.write(QByteArray(1, '\x01'));
            stray.close();
            stray.open(QIODevice::Append);
            stray.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime);
        }
    }
    for (Meeting* m : store->allMeetings()) {
        m->setVideoFilename(std::nullopt);
        m->setAudioFilename(std::nullopt);
        m->setTranscriptFilename(std::nullopt);
    }
    for (Resource* r : store->allResources())
        store->erase(r);
    store->save();
    const MeetingStore::SweepResult swept = store->sweepOrphanedMedia();
    MIVO_CHECK(swept.files == 0 && QFileInfo::exists(strayPath), "no sweep when nothing is referenced");
    QFile::remove(strayPath);
}

} // namespace

std::vector<Render> viewerRenders()
{
    // The viewer over the next meeting's first sample file, which is not in the media folder.
    auto fixture = populated();
    withWorkspace(*fixture, WorkspaceTab::Files);
    AppModel& model = *fixture->model;
    model.viewer()->setCheckFiles(true);
    if (Meeting* ws = model.navigation().currentMeeting()) {
        std::vector<Resource*> rs = ws->resources();
        std::stable_sort(rs.begin(), rs.end(), [](const Resource* x, const Resource* y) { return x->order() < y->order(); });
        if (!rs.empty())
            model.viewer()->set(ViewerState::State{{rs.front()}, 0, false});
    }
    model.navigation().setCurrentMeeting(nullptr);
    return {{QStringLiteral("viewer-missing-file"), QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Files/MediaViewer.qml")),
             {{QStringLiteral("viewer"), QVariant::fromValue<QObject*>(model.viewer())},
              {QStringLiteral("width"), 920},
              {QStringLiteral("height"), 620}},
             QSizeF(920, 620), ColorScheme::Light, fixture}};
}

void registerFilesChecks()
{
    CheckRunner::addGroup({113, QStringLiteral("copy and undo"), &runUndoChecks});
    CheckRunner::addGroup({117, QStringLiteral("merged take files"), &runMergedTakeChecks});
    CheckRunner::addGroup({125, QStringLiteral("deletion"), &runDeletionChecks});
}

} // namespace PreviewRenderer
