// Makes the setup tour's sample folder at build time: "<client> proposal.pdf" (one US Letter page drawn with the
// PDF writer), "<title>.json" (the sample call's transcript) and "<title>.mov" (the call itself: two synthetic
// voices spoken by espeak-ng at the transcript's times, over a picture of the call, encoded by FFmpeg in the
// capture's track layout: HEVC video, the call's side as stereo AAC, the cleaned microphone as mono AAC, and the
// raw microphone as a mono AAC track that is not enabled).
//
// mivo-make-sample <output folder> <espeak-ng> <ffmpeg>
#include "library/TranscriptLine.h"
#include "tour/SampleMeeting.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>

namespace {

// Samples per second for reading, mixing and writing alike. Lines are placed by multiplying their
// start by it (2 s is sample 44,100), and readWav() refuses any other rate, because nothing here
// resamples before FFmpeg does.
constexpr int kRate = 22050;

// Returns false so that a failing step can report and leave in one statement, `return fail(...)`.
bool fail(const QString& message)
{
    std::fprintf(stderr, "mivo-make-sample: %s\n", qPrintable(message));
    return false;
}

// Runs a program to its end and blocks meanwhile. The arguments go over as a list with no shell
// between, so spaces in paths or spoken text need no quoting. A program that cannot start,
// crashes, exits with anything but 0 or takes longer than ten minutes counts as failed.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The program's own error messages go straight to this tool's error output, where the build
    // shows them.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(program + QStringLiteral(" failed: ") + process.errorString());
    return true;
}

// --- The proposal ---------------------------------------------------------------------------------------------

bool writeProposal(const QString& path)
{
    // Draws the single page from top to bottom with fixed positions. Only the budget row and the
    // timeline take their places from SampleMeeting's regions, since the tour draws its ink at
    // those; moving them here alone would leave the ink beside its text.
    QPdfWriter pdf(path);
    // Size, margins and resolution are set before the painter begins, as they fix its coordinates.
    // Without margins the origin is the corner of the sheet, so the page regions need no offset.
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72); // one unit is one page point
    pdf.setTitle(SampleMeeting::clientName() + QStringLiteral(" proposal"));
    pdf.setCreator(QStringLiteral("Mivo"));
    QPainter p;
    if (!p.begin(&pdf))
        return fail(QStringLiteral("cannot write ") + path);
    using namespace SampleMeeting;
    // Page regions are given from the page's bottom-left corner; the painter's y runs downwards.
    auto top = [](const QRectF& r) { return QRectF(r.x(), pageHeight - r.y() - r.height(), r.width(), r.height()); };
    const QColor ink(0x1d, 0x22, 0x2b), muted(0x6b, 0x72, 0x80), accent(0x2f, 0x6f, 0xeb);
    QFont heading(QStringLiteral("DejaVu Sans"));
    // Pixel sizes equal point sizes at this resolution of 72 units to the inch.
    heading.setPixelSize(22);
    heading.setBold(true);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(12);
    QFont small = body;
    small.setPixelSize(10);

    p.fillRect(QRectF(0, 0, pageWidth, 10), accent);
    p.setPen(muted);
    p.setFont(small);
    p.drawText(QPointF(54, 64), QStringLiteral("PROPOSAL · PREPARED FOR ") + clientName().toUpper());
    p.setPen(ink);
    p.setFont(heading);
    p.drawText(QPointF(54, 100), QStringLiteral("Meetings, prepared and remembered"));
    p.setFont(body);
    p.setPen(muted);
    p.drawText(QRectF(54, 118, 500, 60), Qt::TextWordWrap,
               QStringLiteral("For ") + contactName() + QStringLiteral(", ") + clientName() +
                   QStringLiteral(". A first project in three phases: meetings first, the rest once that works."));

    p.setPen(ink);
    p.setFont(body);
    QFont label = body;
    label.setBold(true);
    p.setFont(label);
    p.drawText(QPointF(54, 206), QStringLiteral("Scope"));
    p.setFont(body);
    p.setPen(muted);
    p.drawText(QRectF(54, 216, 500, 60), Qt::TextWordWrap,
               QStringLiteral("Prepare, record and summarise every call. Notes, recaps and follow-ups follow in the "
                              "later phases."));

    // The budget by phase: the row the tour circles.
    p.setPen(ink);
    p.setFont(label);
    p.drawText(QPointF(54, 300), QStringLiteral("Budget by phase"));
    // top() mirrors the region vertically: on a page 792 points high, a region 40 high that starts
    // 450 above the bottom edge is drawn from y = 792 - 450 - 40 = 302.
    const QRectF budget = top(circleRegion);
    // Filled before the cells are written, or the background would cover their text.
    p.fillRect(budget, QColor(0xf3, 0xf5, 0xf8));
    // The amounts are plain texts and nothing adds them up: a changed phase needs a changed total
    // (6 + 4 + 2 = 12). The last entry is the one drawn bold and in the accent colour below.
    const QStringList phases{QStringLiteral("Meetings  $6k"), QStringLiteral("Notes  $4k"),
                             QStringLiteral("Follow-ups  $2k"), QStringLiteral("Total  $12k")};
    const double cell = budget.width() / phases.size();
    for (int i = 0; i < phases.size(); ++i) {
        p.setFont(i == phases.size() - 1 ? label : body);
        p.setPen(i == phases.size() - 1 ? accent : ink);
        p.drawText(QRectF(budget.x() + i * cell, budget.y(), cell, budget.height()), Qt::AlignCenter, phases[i]);
    }

    // The timeline: the line the tour underlines.
    p.setPen(ink);
    p.setFont(label);
    p.drawText(QPointF(54, 410), QStringLiteral("Timeline"));
    p.setFont(body);
    const QRectF timeline = top(underlineRegion);
    // The box is widened by 120 points on the right and 2 above and below, so that a sentence
    // longer than the underline is not cut short. The left edge stays put, which keeps the words'
    // start over the line.
    p.drawText(timeline.adjusted(0, -2, 120, 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Start in October · first handoff on Friday"));

    p.setFont(label);
    p.drawText(QPointF(54, 490), QStringLiteral("Next step"));
    p.setFont(body);
    p.setPen(muted);
    p.drawText(QRectF(54, 500, 500, 40), Qt::TextWordWrap,
               QStringLiteral("Pricing sent tonight; final pricing approved by ") + clientName() + QStringLiteral("."));
    // The footer stays left: the page's bottom-right corner is plain white.
    p.setFont(small);
    p.drawText(QPointF(54, pageHeight - 40), QStringLiteral("hello@studio.example · page 1 of 1"));
    // Ends the painting, and with it the document, while the writer still exists.
    p.end();
    return true;
}

// --- The transcript -------------------------------------------------------------------------------------------

bool writeTranscript(const QString& path)
{
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failure in
    // any of the three steps leaves an earlier transcript as it was. The order matters: each step
    // runs only if the one before it worked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(TranscriptFile::encode(SampleMeeting::transcript()).json) < 0 ||
        !file.commit())
        return fail(QStringLiteral("cannot write ") + path);
    return true;
}

// --- The movie ------------------------------------------------------------------------------------------------

// The samples of a 16-bit mono WAV file as espeak-ng writes it (22,050 Hz).
std::optional<std::vector<float>> readWav(const QString& path)
{
    // Walks the file's chunks until the sound data is found. The result is empty when the file
    // cannot be opened, is no WAV file, has another format than the one expected or holds no data
    // chunk; the caller turns that into its error message.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = file.readAll();
    // 44 bytes are the smallest complete header: 12 for RIFF and WAVE, 24 for the format chunk and
    // 8 for the head of the data chunk.
    if (all.size() < 44 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return std::nullopt;
    qsizetype at = 12;
    // `at` stands on the start of a chunk, whose 8-byte head (name and size) must fit before it is
    // read.
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + at + 4);
        if (id == "fmt ") {
            // Offsets count from the chunk's start, its 8-byte head included: the channels lie 2
            // bytes into the body (10), the rate 4 (12) and the bits per sample 14 (22).
            const auto channels = qFromLittleEndian<quint16>(all.constData() + at + 10);
            const auto rate = qFromLittleEndian<quint32>(all.constData() + at + 12);
            const auto bits = qFromLittleEndian<quint16>(all.constData() + at + 22);
            if (channels != 1 || rate != kRate || bits != 16)
                return std::nullopt;
        } else if (id == "data") {
            // espeak-ng writing to a file it cannot seek leaves the size open: take what is there.
            const qsizetype count = std::min<qsizetype>(size, all.size() - at - 8) / 2;
            // The count is in samples, two bytes each; an odd byte at the end is dropped by the
            // division.
            std::vector<float> out(count);
            // Dividing by 32768 maps the 16-bit range to -1.0 up to just under 1.0.
            for (qsizetype i = 0; i < count; ++i)
                out[i] = qFromLittleEndian<qint16>(all.constData() + at + 8 + 2 * i) / 32768.0f;
            return out;
        }
        // Chunks are padded to an even length and the padding is not part of the size: a chunk of
        // 5 bytes moves on by 8 + 5 + 1 = 14. Without the last term the next name would be read
        // one byte early.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Writes a plain 44-byte header and the samples as 16-bit mono at kRate. A file that does not open
// or takes fewer bytes than given returns false; the caller reports it.
bool writeWav(const QString& path, const std::vector<float>& samples)
{
    QByteArray data(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    // Clamped before the conversion, since a value beyond the 16-bit range would not convert
    // properly. 1.0 becomes 32767, -1.0 becomes -32767 and 0.5 becomes 16383.
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767), data.data() + 2 * i);
    QByteArray head("RIFF");
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); head.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); head.append(b, 2); };
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44: two samples are 4 bytes
    // of data, so 40 is written for a file of 48.
    u32(36 + data.size());
    head.append("WAVEfmt ");
    // In the format's fixed order: length of this chunk, PCM, one channel, samples per second,
    // bytes per second, bytes per sample frame, bits per sample. A change to stereo or another
    // depth has to change the last four together where they depend on it.
    u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    head.append("data");
    u32(data.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head + data) == head.size() + data.size();
}

// One picture of the call: the two sides as tiles, the one speaking ringed, and its words below.
QImage callPicture(std::optional<TranscriptLine::Speaker> speaking, const QString& words)
{
    // Every picture has this same size, so the frame list makes one even video stream.
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor(0x16, 0x18, 0x1d));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(24);
    QFont initials = name;
    initials.setPixelSize(64);
    initials.setBold(true);
    struct Tile {
        TranscriptLine::Speaker side;
        QString initials, label;
        QColor face;
    };
    const Tile tiles[] = {{TranscriptLine::Speaker::them, QStringLiteral("CC"),
                           SampleMeeting::contactName() + QStringLiteral(" · ") + SampleMeeting::clientName(),
                           QColor(0x7c, 0x5c, 0xd6)},
                          {TranscriptLine::Speaker::me, QStringLiteral("Y"), QStringLiteral("You"), QColor(0x2f, 0x8f, 0x6b)}};
    for (int i = 0; i < 2; ++i) {
        // Two tiles 560 wide, 600 apart: they cover 60 to 620 and 660 to 1220, which leaves 60
        // free at either side of the 1280.
        const QRectF r(60 + i * 600, 70, 560, 440);
        QPainterPath tile;
        tile.addRoundedRect(r, 18, 18);
        p.fillPath(tile, QColor(0x23, 0x26, 0x2e));
        // An empty `speaking` equals neither side, so the opening picture has no ring.
        if (speaking == tiles[i].side)
            p.strokePath(tile, QPen(QColor(0x3d, 0xd6, 0x8c), 5));
        p.setPen(Qt::NoPen);
        p.setBrush(tiles[i].face);
        p.drawEllipse(r.center() + QPointF(0, -30), 90, 90);
        p.setPen(Qt::white);
        p.setFont(initials);
        // The box shares the circle's centre, 30 above the tile's: it starts 120 above and is 180
        // high.
        p.drawText(QRectF(r.center().x() - 90, r.center().y() - 120, 180, 180), Qt::AlignCenter, tiles[i].initials);
        p.setFont(name);
        p.drawText(QRectF(r.x(), r.bottom() - 80, r.width(), 50), Qt::AlignCenter, tiles[i].label);
    }
    if (!words.isEmpty()) {
        QFont caption(QStringLiteral("DejaVu Sans"));
        caption.setPixelSize(28);
        p.setFont(caption);
        p.setPen(QColor(0xe8, 0xea, 0xee));
        p.drawText(QRectF(60, 560, 1160, 100), Qt::AlignCenter | Qt::TextWordWrap, words);
    }
    return image;
}

// Builds the pictures and the sound from the same transcript times, which is what keeps them in
// step: each line is spoken to a file, copied into its side's track at its start, and shown as a
// picture until the next line starts. FFmpeg then joins the frame list and the three tracks. Any
// failing step ends the whole movie.
bool writeMovie(const QString& path, const QString& espeak, const QString& ffmpeg)
{
    // Holds every intermediate file and removes itself with them on each way out of this method,
    // so FFmpeg must be done before it returns.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const auto lines = SampleMeeting::transcript();
    // Both tracks get the movie's full length in silence at once. Lines are then written in place,
    // so the pauses between them need no work.
    const auto total = std::size_t(SampleMeeting::movieSeconds * kRate);
    std::vector<float> call(total, 0.0f), mic(total, 0.0f);
    QString frames;
    double shownUntil = 0;
    // A picture lasts from the end of the previous one to `until`, so calls must come in order of
    // time: after one that ended at 2.0, an `until` of 3.5 writes a duration of 1.500. The file
    // name is returned for the list's closing entry.
    auto addFrame = [&](const QImage& image, double until, int index) {
        const QString file = work.filePath(QStringLiteral("frame%1.png").arg(index));
        image.save(file);
        frames += QStringLiteral("file '%1'\nduration %2\n").arg(file).arg(until - shownUntil, 0, 'f', 3);
        shownUntil = until;
        return file;
    };
    // The silent opening, from 0 to the first line. It takes the first line without asking, so the
    // transcript must not be empty.
    addFrame(callPicture(std::nullopt, {}), lines.front().start, 0);
    QString lastFrame;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TranscriptLine& line = lines[i];
        const bool them = line.speaker == TranscriptLine::Speaker::them;
        const QString wav = work.filePath(QStringLiteral("line%1.wav").arg(i));
        // Two different voices: the client's side and the user's.
        if (!run(espeak, {QStringLiteral("-v"), them ? QStringLiteral("en-us+f3") : QStringLiteral("en-gb+m3"),
                          QStringLiteral("-s"), QStringLiteral("175"), QStringLiteral("-w"), wav, line.text}))
            return false;
        const auto samples = readWav(wav);
        if (!samples)
            return fail(QStringLiteral("espeak-ng wrote no 16-bit mono 22,050 Hz sound for line %1").arg(i + 1));
        // The last line has no successor; the movie's end limits it instead.
        const double next = i + 1 < lines.size() ? lines[i + 1].start : SampleMeeting::movieSeconds;
        const auto from = std::size_t(line.start * kRate);
        // Checked before copying: it keeps one line from running into the next, and the last one
        // from being written past the end of the track. A line at 2 s followed by one at 5 s has
        // room for 110,250 - 44,100 = 66,150 samples. A longer text or a slower voice fails the
        // build here.
        if (from + samples->size() > std::size_t(next * kRate))
            return fail(QStringLiteral("line %1 runs past the next line's start (%2 s)").arg(i + 1).arg(
                double(samples->size()) / kRate, 0, 'f', 2));
        // Only the speaker's own track is filled; the other stays silent for that time.
        std::vector<float>& side = them ? call : mic;
        for (std::size_t k = 0; k < samples->size(); ++k)
            side[from + k] = (*samples)[k] * 0.9f;
        // Index 0 belongs to the opening picture, so line i gets i + 1. The picture stays through
        // the pause after the words, up to the next start.
        lastFrame = addFrame(callPicture(line.speaker, line.text), next, int(i) + 1);
    }
    frames += QStringLiteral("file '%1'\n").arg(lastFrame); // the concat reader's last duration needs a closing entry
    // The raw microphone hears the loudspeaker too: the call, quieter, under the user's voice.
    std::vector<float> raw(total);
    // While the user is silent, a call sample of 0.8 is heard as 0.2 here; the cleaned track `mic`
    // has 0 at the same place.
    for (std::size_t k = 0; k < total; ++k)
        raw[k] = mic[k] + call[k] * 0.25f;
    const QString list = work.filePath(QStringLiteral("frames.txt"));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(frames.toUtf8()) < 0)
        return fail(QStringLiteral("cannot write the frame list"));
    // Closing flushes the buffered text to disk, where FFmpeg, a process of its own, reads it.
    listFile.close();
    const QString callWav = work.filePath(QStringLiteral("call.wav")), micWav = work.filePath(QStringLiteral("mic.wav")),
                  rawWav = work.filePath(QStringLiteral("raw.wav"));
    if (!writeWav(callWav, call) || !writeWav(micWav, mic) || !writeWav(rawWav, raw))
        return fail(QStringLiteral("cannot write the sound tracks"));
    // Encoded under another name, so an encoding that fails or is cut off does not leave a broken
    // movie under the final one. It lies in the same folder, which makes the move a plain rename.
    const QString partial = path + QStringLiteral(".part.mov");
    // The inputs are numbered as given: 0 the pictures, 1 the call, 2 the cleaned microphone, 3
    // the raw one. The order of the -map options sets the order of the output's tracks, and a:0,
    // a:1 and a:2 in the later options mean those; reordering the maps would hand the channels,
    // bit rates and default flags to the wrong tracks. "-safe 0" lets the list name absolute
    // paths, "-y" overwrites a partial file left by an earlier run, and disposition 0 clears the
    // raw track's default flag.
    const QStringList args{
        QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list,
        QStringLiteral("-i"), callWav, QStringLiteral("-i"), micWav, QStringLiteral("-i"), rawWav,
        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
        QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-map"), QStringLiteral("3:a"),
        QStringLiteral("-vf"), QStringLiteral("fps=30,format=yuv420p"),
        QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-x265-params"), QStringLiteral("log-level=error:keyint=30"), QStringLiteral("-tag:v"), QStringLiteral("hvc1"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ar"), QStringLiteral("48000"),
        QStringLiteral("-ac:a:0"), QStringLiteral("2"), QStringLiteral("-b:a:0"), QStringLiteral("128k"),
        QStringLiteral("-ac:a:1"), QStringLiteral("1"), QStringLiteral("-b:a:1"), QStringLiteral("96k"),
        QStringLiteral("-ac:a:2"), QStringLiteral("1"), QStringLiteral("-b:a:2"), QStringLiteral("64k"),
        QStringLiteral("-disposition:v:0"), QStringLiteral("default"), QStringLiteral("-disposition:a:0"), QStringLiteral("default"),
        QStringLiteral("-disposition:a:1"), QStringLiteral("default"), QStringLiteral("-disposition:a:2"), QStringLiteral("0"),
        QStringLiteral("-t"), QString::number(SampleMeeting::movieSeconds), QStringLiteral("-f"), QStringLiteral("mov"), partial};
    if (!run(ffmpeg, args))
        return false;
    // QFile::rename() does not replace an existing file, so an earlier movie has to go first. A
    // failed removal is not checked, as there may be none to remove; one that stays in the way
    // makes the rename fail.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return fail(QStringLiteral("cannot move the movie into place"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, which picks its platform then: the tool runs on
    // build machines with no display. The object itself is still needed, since drawing text uses
    // its fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's name and the three arguments. Wrong usage returns 2, a failed step 1.
    if (args.size() != 4) {
        fail(QStringLiteral("usage: mivo-make-sample <output folder> <espeak-ng> <ffmpeg>"));
        return 2;
    }
    const QDir out(args[1]);
    // The comma prints the message and then returns 1; fail()'s own false would convert to 0,
    // which a build takes for success.
    if (!QDir().mkpath(out.path()))
        return fail(QStringLiteral("cannot make ") + out.path()), 1;
    // Stops at the first file that fails, with the slow movie last. Files already written stay in
    // the folder, but the exit code still reports the failure.
    const bool ok = writeProposal(out.filePath(SampleMeeting::proposalFileName())) &&
                    writeTranscript(out.filePath(SampleMeeting::transcriptFileName())) &&
                    writeMovie(out.filePath(SampleMeeting::movieFileName()), args[2], args[3]);
    return ok ? 0 : 1;
}
