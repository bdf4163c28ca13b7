#include "devtools/PlaybackPreviews.h"

#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "library/Models.h"
#include "platform/FfmpegPlayer.h"
#include "recordings/PlaybackModel.h"
#include "searchui/SearchPanel.h"

namespace PreviewRenderer {

namespace {

// A fixture model with a meeting of its own that the library never stores.
struct ActionsFixture {
    std::shared_ptr<Fixture> fixture;
    std::unique_ptr<Meeting> meeting;
};

TranscriptLine line(TranscriptLine::Speaker speaker, double start, const char* text)
{
    TranscriptLine made;
    made.speaker = speaker;
    made.start = start;
    made.text = QLatin1String(text);
    return made;
}

void runPlaybackChecks()
{
    // Two people of one full name under two addresses, and two of one first name under two more.
    const std::vector<SearchPanel::PersonEntry> people{
        {QStringLiteral("ada@northwind.example"), QStringLiteral("Ada Brandt"), {}},
        {QStringLiteral("a.brandt@quillworks.example"), QStringLiteral("Ada Brandt"), {}},
        {QStringLiteral("kai@northwind.example"), QStringLiteral("Kai"), {}},
        {QStringLiteral("kai@brightfold.example"), QStringLiteral("Kai"), {}},
    };
    MIVO_CHECK(SearchPanel::merged(people).size() == 3, QStringLiteral("Same full name merges; same first name does not"));

    using Speaker = TranscriptLine::Speaker;
    // A player on a file that does not exist: its movie never becomes ready, and the seeks still move the
    // position and the lit line at once.
    PlaybackModel model(FfmpegPlayer::open(QStringLiteral("/tmp/mivo-no-such-recording.mov")));
    model.setLines({line(Speaker::me, 0, "a"), line(Speaker::them, 3, "b"), line(Speaker::me, 3, "c"),
                    line(Speaker::them, 10, "d")});
    MIVO_CHECK(!model.activeLine(), QStringLiteral("No line is lit before playback begins"));
    model.seek(5, false);
    MIVO_CHECK(model.activeLine() == 2, QStringLiteral("The last line to have begun is lit, later of two at the same time"));
    model.seek(2.9, false);
    MIVO_CHECK(model.activeLine() == 0, QString());
    model.seek(600, false);
    MIVO_CHECK(model.activeLine() == 3, QStringLiteral("After the last line it stays lit"));
    model.stop();
}

} // namespace

std::vector<Render> playbackRenders()
{
    auto made = std::make_shared<ActionsFixture>();
    made->fixture = base();
    made->meeting = std::make_unique<Meeting>(QStringLiteral("playback-fixture"), QString(), QStringLiteral("Design Review"),
                                              MeetingSource::panel);
    made->meeting->setVideoFilename(QStringLiteral("playback-fixture.mov"));
    RecordingActions* actions = made->fixture->model->workspace()->makeRecordingActions(made->meeting.get(), made->fixture->model.get());
    return {{QStringLiteral("playback-actions"), view("PreviewPlaybackActions"),
             {{QStringLiteral("actions"), QVariant::fromValue<QObject*>(actions)}}, std::nullopt, ColorScheme::Light, made}};
}

void registerPlaybackChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({116, QStringLiteral("playback line"), &runPlaybackChecks});
}

} // namespace PreviewRenderer
