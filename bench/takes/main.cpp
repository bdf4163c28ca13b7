// Take bench: filing and re-transcribing a long take.
//
//   bench_takes [--minutes M]   (default 60)
//
// Makes a take of M minutes in three equal pieces (ffmpeg: a small picture, the call audio in stereo, the cleaned
// and the raw microphone in mono, tones that the speech chunker takes for speech), then reports, each as wall and
// CPU seconds:
//   join       the movie joiner alone, the three pieces into one movie (what a stop runs off the main thread)
//   filing     the filing step on the main thread with a transcript of one line every 3 s (transcript file, the
//              library saved, the notices) — the main thread's whole share of ending a take
//   redo       the re-transcription of the joined take, both sides
//   wav        the same audio transcribed from two WAV files (48 kHz float, one per side), as "--dev-transcribe"
//              reads them
// The speech engine is a double that answers at once, so the redo and wav figures are the cost of reading,
// chunking and cleaning the audio, the part the re-transcription adds to the engine's own work.
#include "services/DesktopCapture.h"
#include "base/Log.h"
#include "base/LogMessages.h"
#include "doubles/EchoWhisper.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "capture/MovieJoiner.h"
#include "platform/UserDefaults.h"
#include "transcription/TranscriptRedo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Figure {
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Figure measure(F&& work, bool mainThreadOnly = false)
{
    QElapsedTimer timer;
    const double cpu0 = mainThreadOnly ? threadCpu() : processCpu();
    timer.start();
    work();
    Figure f;
    f.wall = double(timer.nsecsElapsed()) / 1e9;
    f.cpu = (mainThreadOnly ? threadCpu() : processCpu()) - cpu0;
    return f;
}

void report(const char* what, const Figure& f) { std::printf("%-8s wall %8.2f s   cpu %8.2f s\n", what, f.wall, f.cpu); }

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
    return p.exitCode() == 0;
}

// One piece of the take: a 64×36 picture at 2 frames per second and the three audio tracks.
bool makePiece(const QString& path, double seconds, int offset)
{
    const QString d = QString::number(seconds);
    return ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=2:d=" + d,
                   "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:sample_rate=48000:d=%2").arg(300 + offset).arg(d),
                   "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:sample_rate=48000:d=%2").arg(700 + offset).arg(d),
                   "-map", "0", "-map", "1", "-map", "2", "-map", "2",
                   "-c:v", "mpeg4", "-c:a", "aac", "-b:a", "64k", "-ac:a:0", "2", "-ac:a:1", "1", "-ac:a:2", "1",
                   "-disposition:a:0", "default", "-disposition:a:1", "default", "-disposition:a:2", "0", path});
}

std::vector<TranscriptLine> transcriptOf(double seconds)
{
    std::vector<TranscriptLine> lines;
    for (double t = 0; t < seconds; t += 3.0) {
        TranscriptLine line;
        line.speaker = int(t / 3.0) % 2 ? TranscriptLine::Speaker::me : TranscriptLine::Speaker::them;
        line.start = t;
        line.text = QStringLiteral("we should move the launch review to thursday so the numbers are in");
        std::vector<TranscriptWord> words;
        double at = t;
        for (const QString& w : line.text.split(' ')) {
            words.push_back({w, at, at + 0.2});
            at += 0.22;
        }
        line.words = std::move(words);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    LogMessages::install(); // our category lines keep the log format, and Log::muted silences them
    Log::muted = true;
    double minutes = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLatin1(argv[i]) == QLatin1String("--minutes"))
            minutes = QString::fromLatin1(argv[i + 1]).toDouble();
    const double seconds = minutes * 60;

    QTemporaryDir dir;
    const QString take = dir.filePath("TAKE.mov");
    std::printf("making a %.0f-minute take in three pieces…\n", minutes);
    std::fflush(stdout);
    const QStringList pieces{CaptureService::pieceFile(take, 2), CaptureService::pieceFile(take, 3)};
    if (!makePiece(take, seconds / 3, 0) || !makePiece(pieces[0], seconds / 3, 0) || !makePiece(pieces[1], seconds / 3, 0))
        return 1;

    QStringList segments = pieces;
    const Figure join = measure([&] { (void)MovieJoiner::joinSegments(take, segments); });
    if (!segments.isEmpty() || QFile::exists(pieces[0])) {
        std::fprintf(stderr, "the pieces were not joined\n");
        return 1;
    }
    // The take's own audio as WAV files at its recorded rate and channels (decoded once, as a user would export it).
    if (!ffmpeg({"-i", take, "-map", "0:a:0", "-c:a", "pcm_f32le", dir.filePath("call.wav")}) ||
        !ffmpeg({"-i", take, "-map", "0:a:1", "-c:a", "pcm_f32le", dir.filePath("mic.wav")}))
        return 1;

    // Filing on the main thread, with the application's store in the bench's folder.
    Figure filing;
    {
        FixtureAppModel::Options options;
        options.inMemory = false;
        options.supportFolder = dir.filePath("Mivo");
        DesktopCapture* capture = nullptr;
        options.makeCapture = [&capture] {
            auto made = std::make_unique<DesktopCapture>();
            capture = made.get();
            return made;
        };
        FixtureAppModel fixture(options);
        fixture.model().start();
        Meeting* meeting = fixture.addMeeting(QStringLiteral("event:bench"), QStringLiteral("Launch review"));
        QFile::copy(take, QDir(fixture.store->mediaDirectory()).filePath("TAKE.mov"));
        meeting->setVideoFilename(QStringLiteral("TAKE.mov"));
        fixture.model().captureSession()->setRecordingMeeting(meeting);
        const auto lines = transcriptOf(seconds);
        filing = measure([&] { capture->finishRecording(seconds, lines, true, false); }, true);
        std::printf("filed %zu transcript lines\n", lines.size());
    }

    MemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    auto runtime = std::make_shared<EchoWhisperRuntime>();
    auto pool = echoWhisperPool(runtime);
    std::size_t redoLines = 0;
    const Figure redo = measure([&] { redoLines = TranscriptRedo::transcribe(take, QStringLiteral("en"), *pool, {}).lines.size(); });
    const int redoChunks = runtime->runner->decodes.load();
    const Figure wav = measure([&] {
        (void)TranscriptRedo::transcribe(dir.filePath("call.wav"), QStringLiteral("en"), *pool, {});
        (void)TranscriptRedo::transcribe(dir.filePath("mic.wav"), QStringLiteral("en"), *pool, {});
    });
    const int wavChunks = runtime->runner->decodes.load() - redoChunks;
    pool.reset();
    UserDefaults::setStandard(nullptr);

    report("join", join);
    report("filing", filing);
    report("redo", redo);
    report("wav", wav);
    std::printf("redo: %zu line(s), %d chunk(s); wav: %d chunk(s); redo / wav wall %.2f×, cpu %.2f×\n", redoLines,
                redoChunks, wavChunks, redo.wall / std::max(wav.wall, 1e-9), redo.cpu / std::max(wav.cpu, 1e-9));
    return 0;
}
