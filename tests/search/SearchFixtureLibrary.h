/*
 * Builds a saved meeting store in a temporary folder: constructing a Library writes the source
 * files with the helpers defined before it, hands them to a MeetingStore and saves. The helpers
 * are free functions, so a test can also make a picture, a scan or a movie without the store. Some
 * words stand in one source only, such as "Lisbon" in the transcript, while "offsite" is in both
 * the notes and the transcript, so changing a text can change what a query finds. Drawing the
 * texts needs a running QGuiApplication.
 */
#pragma once
// A small library on disk for the search tests: meetings with notes, talking points, a summary, a transcript,
// a PDF (one page of text, one scanned page), a picture with text, a short movie that shows text, a link and an
// audio-only meeting.
#include "doubles/FakeTrash.h"
#include "library/MeetingStore.h"
#include "summaries/MeetingSummary.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace SearchFixture {

// Black words on white, large enough to be recognised (`pixelSize` 0: a quarter of the height, for a line or
// two; smaller for a page of lines).
inline QImage picture(const QString& text, QSize size = QSize(900, 300), int pixelSize = 0)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before the words are drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Inter"));
    // The default picture is 300 high, which gives 75-pixel letters.
    font.setPixelSize(pixelSize > 0 ? pixelSize : size.height() / 4);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Without a wrap flag only a line break in `text` starts a new line; a line wider than the
    // picture is cut off at its edges.
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// One file covers both ways to get words out of a page: the first page has text to extract, the
// second gives its words to recognition only.
inline QString writePdf(const QString& path)
{
    QPdfWriter writer(path);
    // At 72 dots an inch one drawing unit is one point, so the rectangles and the font size below
    // are sizes on paper.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(QRect(40, 40, 500, 100), Qt::AlignLeft, QStringLiteral("Quarterly roadmap for the mobile app"));
    writer.newPage();
    // A scanned page: a picture of words, no text layer.
    painter.drawImage(QRect(40, 40, 500, 170), picture(QStringLiteral("SCANNED CONTRACT")));
    // Ends the document, so the file is complete before the caller gets its path.
    painter.end();
    return path;
}

// A scanned document of `pages` pages: each page the picture `page(i)` gives, no text layer, so every page is
// recognised.
inline QString writeScan(const QString& path, int pages, const std::function<QImage(int)>& page)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int p = 0; p < pages; ++p) {
        // The writer starts on its first page, so three pages need only two calls.
        if (p > 0)
            writer.newPage();
        // The picture is stretched to fill this rectangle; one of another shape than 560 by 760
        // comes out distorted.
        painter.drawImage(QRect(20, 20, 560, 760), page(p));
    }
    return path;
}

// The file-size limit of the disk-full tests (support/SmallDisk.h).
using ::FileSizeLimit;

// A two-second movie showing the words (FFmpeg's command-line tool).
inline bool writeMovie(const QString& picturePath, const QString& moviePath)
{
    QProcess ffmpeg;
    // The still picture is looped without end, and `-t 2` stops it: 20 frames at 10 a second. `-y`
    // keeps ffmpeg from asking before it overwrites a file.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-i"), picturePath,
                                            QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-r"),
                                            QStringLiteral("10"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), moviePath});
    // False when ffmpeg cannot be started, takes over a minute or reports an error.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The three lines start at 0, 12.5 and 25 seconds, so a test can tell them apart by time.
inline QByteArray transcript()
{
    QJsonArray lines;
    const char* said[] = {"Welcome everyone, let's look at the hiring pipeline.",
                          "We still need two backend engineers before the launch.",
                          "The offsite venue is booked in Lisbon."};
    double start = 0;
    for (const char* text : said) {
        lines.append(QJsonObject{{QStringLiteral("speaker"), QStringLiteral("them")},
                                 {QStringLiteral("start"), start},
                                 {QStringLiteral("text"), QString::fromUtf8(text)},
                                 {QStringLiteral("who"), QStringLiteral("Grace")},
                                 {QStringLiteral("byHand"), false},
                                 {QStringLiteral("words"), QJsonArray()}});
        start += 12.5;
    }
    return QJsonDocument(lines).toJson();
}

struct Library {
    QTemporaryDir dir;
    // Declared before the store, which is given a plain pointer to it, and so destroyed after it;
    // the folder, declared first, goes last.
    std::unique_ptr<FakeTrash> trash;
    std::unique_ptr<MeetingStore> store;
    Meeting* review = nullptr; // everything
    Meeting* audio = nullptr;  // an audio file only
    Resource* pdf = nullptr;
    Resource* image = nullptr;
    // Stays null when ffmpeg could not make the movie, so check it before use.
    Resource* movie = nullptr;
    Resource* link = nullptr;

    Library()
    {
        trash = std::make_unique<FakeTrash>(dir.filePath(QStringLiteral("Trash")));
        MeetingStore::Options options;
        options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        options.autosave = false;
        options.trash = trash.get();
        store = std::make_unique<MeetingStore>(options);

        audio = store->insert(std::make_unique<Meeting>(QStringLiteral("call:AUDIO"), QString(),
                                                        QStringLiteral("Phone screen"), MeetingSource::panel));
        audio->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
        // Only the name is set; no audio file is written here.
        audio->setAudioFilename(QStringLiteral("audio.m4a"));

        review = store->insert(std::make_unique<Meeting>(QStringLiteral("link:abc-defg-hij"), QString(),
                                                         QStringLiteral("Budget review"), MeetingSource::calendar));
        // Fixed dates keep the order by date the same on every run: this meeting is 100,000
        // seconds newer than the audio one.
        review->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1700100000000, Qt::UTC));
        review->setStartDate(QDateTime::fromMSecsSinceEpoch(1700200000000, Qt::UTC));
        review->setNotes(QStringLiteral("Travel budget approved for the offsite."));
        review->setScript(QStringLiteral("Ask about the vendor contract."));
        MeetingSummary summary;
        summary.overview = QStringLiteral("The team agreed on the hiring plan.");
        summary.keyPoints = {QStringLiteral("Two engineers to hire")};
        summary.actionItems = {{QStringLiteral("Send the offer letters"), QStringLiteral("Grace")}};
        // These words are in no other text here, so a hit on them can only come from the
        // decisions.
        summary.decisions = {QStringLiteral("decided-only-words")};
        review->setSummaryJSON(QString::fromUtf8(summary.encode()));
        // Written straight into the media folder; the name must match the one set on the meeting
        // next.
        TestFiles::write(store->mediaDirectory() + QStringLiteral("/T1.json"), transcript());
        review->setTranscriptFilename(QStringLiteral("T1.json"));
        store->addPerson(review, store->insert(std::make_unique<Person>(QStringLiteral("grace@example.com"),
                                                                        QStringLiteral("Grace Hopper"))));

        // The added files start outside the store's own folder, as files picked elsewhere on the
        // disk would.
        const QString chosen = dir.filePath(QStringLiteral("chosen"));
        QDir().mkpath(chosen);
        pdf = store->addFile(QUrl::fromLocalFile(writePdf(chosen + QStringLiteral("/Roadmap.pdf"))), review);
        const QString picturePath = chosen + QStringLiteral("/Invoice.png");
        picture(QStringLiteral("INVOICE 4471")).save(picturePath);
        image = store->addFile(QUrl::fromLocalFile(picturePath), review);
        const QString moviePath = chosen + QStringLiteral("/Demo.mp4");
        // Made from the invoice picture, so the movie and the image show the same words.
        if (writeMovie(picturePath, moviePath))
            movie = store->addFile(QUrl::fromLocalFile(moviePath), review);
        link = store->addLink(QUrl(QStringLiteral("https://example.com/pricing")), QStringLiteral("Pricing page"), review);
        // Autosave is off, so the finished library is saved explicitly, after the last change.
        store->save();
    }
};

} // namespace SearchFixture
