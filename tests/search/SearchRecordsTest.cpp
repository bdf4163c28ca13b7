#include "search/SearchRecords.h"
#include "support/TestFiles.h"

#include <QCborMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

SearchSource source(SearchKind kind = SearchKind::note, std::optional<QUrl> url = std::nullopt)
{
    return SearchSource(QStringLiteral("m1:notes"), QStringLiteral("m1"), QStringLiteral("Weekly sync"),
                        QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), QStringLiteral("Ada ada@example.com"),
                        kind, QStringLiteral("Notes"), QStringLiteral("Budget for Q3"), url, std::nullopt,
                        QStringLiteral("notes"));
}

} // namespace

TEST(SearchKind, RawValuesAreExactAndOrdered)
{
    EXPECT_EQ(SearchKinds::fromRawValue(QStringLiteral("transcript")), SearchKind::transcript);
    EXPECT_EQ(SearchKinds::fromRawValue(QStringLiteral("Transcript")), std::nullopt);
    EXPECT_EQ(SearchKinds::fromRawValue(QStringLiteral("")), std::nullopt);
    QStringList raw;
    for (SearchKind kind : SearchKinds::allCases)
        raw << SearchKinds::rawValue(kind);
    EXPECT_EQ(raw.join(QLatin1Char(',')), QStringLiteral("all,meeting,transcript,note,document,image,video"));
}

TEST(SearchSourceFingerprint, FileFactsOfMissingAndAbsentFiles)
{
    EXPECT_EQ(SearchSource::fileFacts(std::nullopt), QStringLiteral("-1:-1.0:0"));
    EXPECT_EQ(SearchSource::fileFacts(QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.json"))),
              QStringLiteral("-1:-1.0:0"));
    // Missing and absent differ only in the path line.
    const SearchSource a = source(SearchKind::document);
    const SearchSource b = source(SearchKind::document, QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.json")));
    EXPECT_NE(a.fingerprint(), b.fingerprint());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a.fingerprint()).hasMatch());
}

TEST(SearchSourceFingerprint, DoublesAlwaysCarryAFraction)
{
    EXPECT_EQ(SearchSource::doubleText(-1.0), QStringLiteral("-1.0"));
    EXPECT_EQ(SearchSource::doubleText(1700000000.0), QStringLiteral("1700000000.0"));
    EXPECT_EQ(SearchSource::doubleText(1700000000.123), QStringLiteral("1700000000.123"));
    EXPECT_EQ(SearchSource::doubleText(0.1), QStringLiteral("0.1"));
}

TEST(SearchSourceFingerprint, FollowsTheFileAndTheTextButNotKindOrResource)
{
    QTemporaryDir dir;
    const QString path = TestFiles::write(dir.filePath(QStringLiteral("t.json")), "[]");
    SearchSource transcript = source(SearchKind::transcript, QUrl::fromLocalFile(path));
    const QString before = transcript.fingerprint();
    EXPECT_EQ(transcript.fingerprint(), before); // stable

    // A new modification time changes it.
    struct utimbuf times {1600000000, 1600000000};
    ASSERT_EQ(::utime(path.toLocal8Bit().constData(), &times), 0);
    EXPECT_NE(transcript.fingerprint(), before);

    SearchSource note = source(SearchKind::note);
    const QString noteBefore = note.fingerprint();
    note.resourceID = QUuid::createUuid();
    EXPECT_EQ(note.fingerprint(), noteBefore);
    note.kind = SearchKind::document;
    EXPECT_EQ(note.fingerprint(), noteBefore);
    // The transcript marker sets a transcript apart from an otherwise equal source.
    note.kind = SearchKind::transcript;
    EXPECT_NE(note.fingerprint(), noteBefore);
    note.kind = SearchKind::note;
    note.text += QLatin1Char('!');
    EXPECT_NE(note.fingerprint(), noteBefore);
}

TEST(SearchCoding, PassagesRoundTripAndDecodeStrictly)
{
    SearchPassage passage;
    passage.id = QStringLiteral("m1:notes:0:0");
    passage.source = source(SearchKind::image, QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")));
    passage.source.resourceID = QUuid::createUuid();
    passage.text = QStringLiteral("Whiteboard");
    passage.seconds = 12.5;
    passage.page = 3;
    passage.visual = true;
    passage.vector = {0.5f, -0.25f, 1.0f};
    const auto back = SearchCoding::decodePassage(SearchCoding::encode(passage));
    ASSERT_TRUE(SearchCoding::decodeSource(SearchCoding::encode(passage.source)))
        << SearchCoding::encode(passage.source).toDiagnosticNotation().toStdString();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, passage);
    EXPECT_EQ(SearchCoding::encode(passage.source).toMap().value(QStringLiteral("resourceID")).toString(),
              passage.source.resourceID->toString(QUuid::WithoutBraces).toUpper());

    // Without seconds and page: both absent.
    passage.seconds.reset();
    passage.page.reset();
    QCborMap map = SearchCoding::encode(passage).toMap();
    EXPECT_FALSE(map.contains(QStringLiteral("seconds")));
    const auto plain = SearchCoding::decodePassage(map);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->seconds);
    EXPECT_FALSE(plain->page);

    // A missing required key, a wrong type or an unknown kind fails the whole record.
    for (const char* key : {"imageVector", "vector", "visual", "text", "source", "id"}) {
        QCborMap broken = map;
        broken.remove(QString::fromLatin1(key));
        EXPECT_FALSE(SearchCoding::decodePassage(broken)) << key;
    }
    QCborMap wrongType = map;
    wrongType.insert(QStringLiteral("visual"), 1);
    EXPECT_FALSE(SearchCoding::decodePassage(wrongType));
    QCborMap badKind = map;
    QCborMap badSource = map.value(QStringLiteral("source")).toMap();
    badSource.insert(QStringLiteral("kind"), QStringLiteral("Transcript"));
    badKind.insert(QStringLiteral("source"), badSource);
    EXPECT_FALSE(SearchCoding::decodePassage(badKind));
}

TEST(SearchHit, IdentityIsThePassages)
{
    SearchPassage passage;
    passage.id = QStringLiteral("a:b");
    const SearchHit one{passage, 0.7};
    const SearchHit two{passage, 0.9};
    EXPECT_EQ(one.id(), two.id());
}
