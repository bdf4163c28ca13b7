/*
 * Checks how search records are named, fingerprinted and stored as CBOR. The helper source() gives
 * the tests one fixed source whose kind and URL can vary, so two of its results differ just where
 * a test changes them. The fingerprint tests compare texts built from file facts, numbers and
 * fields, then the compact form that holds them. The coding tests start with value trees, then
 * write byte streams by hand and read them through a RecordReader, with the tree encoding
 * supplying the normal form of each field. The last test reads several passages through one
 * RecordReader to see which strings they share.
 */
#include "search/SearchRecords.h"
#include "support/TestFiles.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <functional>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Builds a source with fixed fields, so results from separate calls can be compared. The time
// carries a part below a second: 1700000000123 ms is 2023-11-14T22:13:20.123Z, and the date cases
// of the stream test rely on those 123 ms surviving.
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
    // Matching is case-sensitive: a capital letter gives no kind rather than a near match. The
    // coding test uses the same spelling to make a stored source fail.
    EXPECT_EQ(SearchKinds::fromRawValue(QStringLiteral("Transcript")), std::nullopt);
    EXPECT_EQ(SearchKinds::fromRawValue(QStringLiteral("")), std::nullopt);
    QStringList raw;
    for (SearchKind kind : SearchKinds::allCases)
        raw << SearchKinds::rawValue(kind);
    // Joining the names checks spelling, order and completeness at once, so adding, renaming or
    // moving a kind in allCases fails here.
    EXPECT_EQ(raw.join(QLatin1Char(',')), QStringLiteral("all,meeting,transcript,note,document,image,video"));
}

TEST(SearchSourceFingerprint, FileFactsOfMissingAndAbsentFiles)
{
    // No URL and a URL without a file behind it give the same placeholder text, so the facts part
    // alone cannot tell the two apart.
    EXPECT_EQ(SearchSource::fileFacts(std::nullopt), QStringLiteral("-1:-1.0:0"));
    EXPECT_EQ(SearchSource::fileFacts(QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.json"))),
              QStringLiteral("-1:-1.0:0"));
    // Missing and absent differ only in the path line.
    const SearchSource a = source(SearchKind::document);
    const SearchSource b = source(SearchKind::document, QUrl::fromLocalFile(QStringLiteral("/nonexistent/x.json")));
    EXPECT_NE(a.fingerprint(), b.fingerprint());
    // The form is exactly 64 lowercase hex digits, which the tests of the kept form below build on
    // when they alter single characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a.fingerprint()).hasMatch());
}

TEST(SearchSourceFingerprint, DoublesAlwaysCarryAFraction)
{
    // Whole numbers keep their ".0", and fractions use the short form that reads back as the same
    // double: 0.1 stays "0.1", not 0.10000000000000001. A change of format here would change
    // fingerprints of unchanged sources.
    EXPECT_EQ(SearchSource::doubleText(-1.0), QStringLiteral("-1.0"));
    EXPECT_EQ(SearchSource::doubleText(1700000000.0), QStringLiteral("1700000000.0"));
    EXPECT_EQ(SearchSource::doubleText(1700000000.123), QStringLiteral("1700000000.123"));
    EXPECT_EQ(SearchSource::doubleText(0.1), QStringLiteral("0.1"));
}

TEST(SearchSourceFingerprint, FollowsTheFileAndTheTextButNotKindOrResource)
{
    QTemporaryDir dir;
    // A real file is needed because the fingerprint looks at the file on disk, not just at the
    // URL.
    const QString path = TestFiles::write(dir.filePath(QStringLiteral("t.json")), "[]");
    SearchSource transcript = source(SearchKind::transcript, QUrl::fromLocalFile(path));
    const QString before = transcript.fingerprint();
    EXPECT_EQ(transcript.fingerprint(), before); // stable

    // A new modification time changes it.
    struct utimbuf times {1600000000, 1600000000};
    // Sets the modification time back to 1600000000 while path and content stay the same, so the
    // time alone accounts for the new fingerprint. If the call fails, the comparison after it
    // would prove nothing, hence the ASSERT.
    ASSERT_EQ(::utime(path.toLocal8Bit().constData(), &times), 0);
    EXPECT_NE(transcript.fingerprint(), before);

    SearchSource note = source(SearchKind::note);
    const QString noteBefore = note.fingerprint();
    // Neither the resource ID nor a change from note to document enters the fingerprint, so such
    // edits leave it equal to noteBefore.
    note.resourceID = QUuid::createUuid();
    EXPECT_EQ(note.fingerprint(), noteBefore);
    note.kind = SearchKind::document;
    EXPECT_EQ(note.fingerprint(), noteBefore);
    // The transcript marker sets a transcript apart from an otherwise equal source.
    note.kind = SearchKind::transcript;
    EXPECT_NE(note.fingerprint(), noteBefore);
    // Back to the kind that noteBefore was taken with; otherwise the transcript marker would
    // already explain the difference and the text change would go untested.
    note.kind = SearchKind::note;
    note.text += QLatin1Char('!');
    EXPECT_NE(note.fingerprint(), noteBefore);
}

// The index keeps every source's fingerprint in its compact form: each text gives back exactly itself, and two
// fingerprints are equal only when their texts are, whichever form holds them.
TEST(SearchSourceFingerprint, KeptFormGivesBackTheTextAndComparesAsIt)
{
    const QString real = source().fingerprint();
    QString lastDigitChanged = real;
    // Picks a digit that differs from the present one whatever it is: '0' becomes '1', and any
    // other digit becomes '0'. The two texts then differ in their last position alone.
    lastDigitChanged[63] = real[63] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString upper = real;
    upper[0] = QLatin1Char('A'); // hex, but not as the fingerprint writes it
    // Each altered text breaks one condition of the usual form or changes one digit: uppercase, 63
    // characters, 65 characters, a letter outside hex, or far too short. Turning such a text into
    // hex bytes and back could alter it, for example 'A' into 'a'.
    const QStringList texts{real,
                            lastDigitChanged,
                            upper,
                            real.left(63),
                            real + QLatin1Char('0'),
                            QString(64, QLatin1Char('g')),
                            QString(64, QLatin1Char('0')),
                            QStringLiteral("f1"),
                            QString()};
    for (const QString& text : texts) {
        const SourceFingerprint kept(text);
        EXPECT_EQ(kept.text(), text) << text.toStdString();
        EXPECT_EQ(SourceFingerprint(kept.text()), kept) << text.toStdString();
        // Compares each of the nine texts with every one, itself included, so 81 pairs check that
        // equality of the kept forms matches equality of the texts, also across different forms.
        for (const QString& other : texts)
            EXPECT_EQ(kept == SourceFingerprint(other), text == other) << text.toStdString() << " / " << other.toStdString();
    }
    EXPECT_EQ(SourceFingerprint().text(), QString());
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
    // Decodes the source by itself before the passage result is checked, so a fault in the source
    // part is reported with its encoded content rather than as a bare passage failure.
    ASSERT_TRUE(SearchCoding::decodeSource(SearchCoding::encode(passage.source)))
        << SearchCoding::encode(passage.source).toDiagnosticNotation().toStdString();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, passage);
    // QUuid::toString writes lowercase, so the expected value is raised to uppercase: the stored
    // ID has no braces and uses capital digits.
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
    // An integer 1 does not stand in for true; the type has to match.
    wrongType.insert(QStringLiteral("visual"), 1);
    EXPECT_FALSE(SearchCoding::decodePassage(wrongType));
    QCborMap badKind = map;
    QCborMap badSource = map.value(QStringLiteral("source")).toMap();
    // The fault sits one level down, inside the nested source, and still has to fail the passage
    // around it.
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

namespace {

// CBOR written by hand, for the forms a value tree accepts and our own writer never produces.
struct Cbor {
    QByteArray bytes;
    // Holds a pointer to bytes, so bytes must stay declared before it: members are initialised in
    // declaration order.
    QCborStreamWriter writer{&bytes};
};

// One passage record written field by field: `form` chooses how each is written.
QByteArray passageRecord(const std::function<void(QCborStreamWriter&, const QString& key)>& field,
                         const QStringList& keys, bool indefinite)
{
    Cbor cbor;
    // A map of known length states its number of pairs up front, so keys.size() must match what
    // the loop writes. The indefinite form states no count and is closed by a break byte from
    // endMap().
    indefinite ? cbor.writer.startMap() : cbor.writer.startMap(quint64(keys.size()));
    for (const QString& key : keys) {
        cbor.writer.append(key);
        // The callback must write exactly one complete value, where a tag and its content count as
        // one; anything else would shift the following keys and values.
        field(cbor.writer, key);
    }
    cbor.writer.endMap();
    return cbor.bytes;
}

} // namespace

TEST(SearchCoding, StreamReadingAcceptsWhatAValueTreeAcceptsAndNothingMore)
{
    SearchPassage expected;
    expected.id = QStringLiteral("m1:transcript:7");
    expected.source = source(SearchKind::transcript, QUrl::fromLocalFile(QStringLiteral("/tmp/Überblick 1.json")));
    expected.source.resourceID = QUuid(QStringLiteral("{2f1a3c4d-0000-4000-8000-00000000abcd}"));
    expected.text = QStringLiteral("Zoë: naïve café 😀");
    // 40 is exact as an integer, a half float and a float, so the cases below can store it in each
    // form and still expect an equal passage.
    expected.seconds = 40;
    expected.page = 2;
    expected.vector = {0.5f, -0.25f};
    const QCborMap sourceMap = SearchCoding::encode(expected.source).toMap();
    const QCborMap passageMap = SearchCoding::encode(expected).toMap();
    const QStringList keys{QStringLiteral("id"),     QStringLiteral("source"), QStringLiteral("text"),
                           QStringLiteral("seconds"), QStringLiteral("page"),  QStringLiteral("visual"),
                           QStringLiteral("vector"), QStringLiteral("imageVector")};

    // How one field is written differently from our writer; `nullptr` keeps the writer's form.
    using Writer = std::function<void(QCborStreamWriter&)>;
    struct Case {
        const char* name;
        QString key;
        Writer write;
        bool decodes;
    };
    // Each case changes the form of one field and keeps the rest. Where possible the content is
    // otherwise plausible: the untagged vector has the right 8 bytes and lacks just its tag. The
    // page value 2^63 is 9223372036854775808, one more than a signed 64-bit integer holds.
    const std::vector<Case> cases{
        {"seconds as an integer", QStringLiteral("seconds"), [](QCborStreamWriter& w) { w.append(qint64(40)); }, true},
        {"seconds as a half float", QStringLiteral("seconds"), [](QCborStreamWriter& w) { w.append(qfloat16(40)); }, true},
        {"seconds as a float", QStringLiteral("seconds"), [](QCborStreamWriter& w) { w.append(40.0f); }, true},
        {"seconds as text", QStringLiteral("seconds"), [](QCborStreamWriter& w) { w.append(QStringLiteral("40")); }, false},
        {"page as a real", QStringLiteral("page"), [](QCborStreamWriter& w) { w.append(2.0); }, false},
        {"page beyond 64 bits", QStringLiteral("page"), [](QCborStreamWriter& w) { w.append(quint64(1) << 63); }, false},
        {"visual as an integer", QStringLiteral("visual"), [](QCborStreamWriter& w) { w.append(qint64(0)); }, false},
        {"id as bytes", QStringLiteral("id"), [](QCborStreamWriter& w) { w.append(QByteArray("m1:transcript:7")); }, false},
        {"vector untagged", QStringLiteral("vector"), [](QCborStreamWriter& w) { w.append(QByteArray(8, 0)); }, false},
        {"vector of odd length", QStringLiteral("vector"),
         [](QCborStreamWriter& w) {
             w.append(QCborTag(85));
             // Seven bytes under the right tag do not divide into 4-byte floats, so the length
             // alone is wrong.
             w.append(QByteArray(7, 0));
         },
         false},
        {"vector as an array of reals", QStringLiteral("vector"),
         [](QCborStreamWriter& w) {
             // The numbers equal the expected vector, so the case fails for being an array and not
             // for its values.
             w.startArray(2);
             w.append(0.5);
             w.append(-0.25);
             w.endArray();
         },
         false},
    };
    const auto write = [&](const Case* change, bool indefinite, const QStringList& order) {
        return passageRecord(
            [&](QCborStreamWriter& w, const QString& key) {
                // Replaces the value of the one key the case names; other keys take their value
                // from the normal encoding. A key absent from passageMap is written with CBOR's
                // undefined value, which is how the unknown key "later" gets one.
                if (change && change->key == key)
                    change->write(w);
                else
                    passageMap.value(key).toCbor(w);
            },
            order, indefinite);
    };
    const auto read = [](const QByteArray& bytes) {
        // Each call uses a new RecordReader, so nothing remembered from one record can influence
        // the next.
        QCborStreamReader reader(bytes);
        return SearchCoding::RecordReader().passage(reader);
    };

    // Our own form, the same record as an indefinite map, in another key order, with an unknown key, and with a
    // repeated key (the first counts, as in a value tree).
    for (const bool indefinite : {false, true}) {
        auto same = read(write(nullptr, indefinite, keys));
        ASSERT_TRUE(same) << indefinite;
        EXPECT_EQ(*same, expected);
        QStringList reversed(keys.rbegin(), keys.rend());
        auto reordered = read(write(nullptr, indefinite, reversed + QStringList{QStringLiteral("later")}));
        ASSERT_TRUE(reordered);
        EXPECT_EQ(*reordered, expected);
    }
    {
        Cbor cbor;
        // Written out by hand because passageRecord would give a repeated key the same value both
        // times, which could not show which one counts. With no count stated, extra pairs can
        // simply follow.
        cbor.writer.startMap();
        for (const QString& key : keys) {
            cbor.writer.append(key);
            passageMap.value(key).toCbor(cbor.writer);
        }
        cbor.writer.append(qint64(5)); // a key of another type
        cbor.writer.append(QStringLiteral("skipped"));
        cbor.writer.append(QStringLiteral("text")); // a repeated key
        cbor.writer.append(QStringLiteral("not this one"));
        cbor.writer.endMap();
        auto repeated = read(cbor.bytes);
        ASSERT_TRUE(repeated);
        EXPECT_EQ(repeated->text, expected.text);
    }
    for (const Case& c : cases) {
        const auto decoded = read(write(&c, false, keys));
        EXPECT_EQ(bool(decoded), c.decodes) << c.name;
        if (decoded && c.decodes) {
            EXPECT_EQ(*decoded, expected) << c.name;
        }
        // The value-tree entry point agrees with the stream.
        EXPECT_EQ(bool(SearchCoding::decodePassage(QCborValue::fromCbor(write(&c, false, keys)))), c.decodes) << c.name;
    }

    // Text split in chunks (indefinite-length strings), and broken UTF-8 in a text.
    QByteArray plain = write(nullptr, false, keys);
    const QByteArray textBytes = expected.text.toUtf8();
    // A text shorter than 24 bytes has its length in the first byte, 0x60 plus the length. This
    // one takes 23 bytes in UTF-8, giving 0x77; one more byte would need a longer header, which
    // the next line guards against.
    QByteArray definite = QByteArray(1, char(0x60 + textBytes.size())) + textBytes; // a short text string
    ASSERT_LT(textBytes.size(), 24);
    // Makes sure the search pattern occurs in the record. Without a match, replace() would change
    // nothing and the chunk test would pass on the ordinary form.
    ASSERT_TRUE(plain.contains(definite));
    QByteArray chunks = QByteArray(1, char(0x7f));
    // Cuts after "Zoë:", which is 5 bytes since ë takes two, leaving 18. The cut must fall between
    // characters because CBOR requires each text chunk to be valid UTF-8. The bytes 0x7f and 0xff
    // open and close the chunked string.
    for (const QByteArray& piece : {textBytes.left(5), textBytes.mid(5)})
        chunks += QByteArray(1, char(0x60 + piece.size())) + piece;
    chunks += char(0xff);
    QByteArray chunkedRecord = plain;
    chunkedRecord.replace(definite, chunks);
    auto fromChunks = read(chunkedRecord);
    ASSERT_TRUE(fromChunks);
    EXPECT_EQ(fromChunks->text, expected.text);
    // A vector's bytes in chunks that split its floats.
    const QByteArray vectorBytes = QByteArray("\xd8\x55\x48", 3) + QByteArray(reinterpret_cast<const char*>(expected.vector.data()), 8);
    ASSERT_TRUE(plain.contains(vectorBytes));
    QByteArray chunkedVector = plain;
    // The first three bytes of vectorBytes are the tag and the length header 0x48, so data starts
    // at offset 3. Here 0x5f opens a chunked byte string, 0x43 announces 3 bytes and 0x45 the
    // other 5. The first float is thus split 3 to 1, and the reader has to join the chunks before
    // taking floats.
    chunkedVector.replace(vectorBytes, QByteArray("\xd8\x55\x5f\x43", 4) + vectorBytes.mid(3, 3) + QByteArray(1, char(0x45))
                                           + vectorBytes.mid(6, 5) + QByteArray(1, char(0xff)));
    auto fromVectorChunks = read(chunkedVector);
    ASSERT_TRUE(fromVectorChunks);
    EXPECT_EQ(fromVectorChunks->vector, expected.vector);
    QByteArray broken = plain;
    // The length header is right for the three bytes, so the record stays well formed as CBOR. The
    // fault is in the text: 0xc3 starts a two-byte character and "(" cannot continue it.
    broken.replace(definite, QByteArray(1, char(0x60 + 3)) + QByteArray("a\xc3("));
    EXPECT_FALSE(read(broken));

    // Dates: the text form we write and seconds since 1970 (tag 1) read alike; a date text that does not parse,
    // an untagged text and a date of another tag fail the source.
    const auto sourceWith = [&](const Writer& date) {
        Cbor cbor;
        // The count of the original map still holds, because the date's value is replaced one for
        // one by a single item, tagged or not.
        cbor.writer.startMap(quint64(sourceMap.size()));
        for (auto it = sourceMap.constBegin(); it != sourceMap.constEnd(); ++it) {
            it.key().toCbor(cbor.writer);
            if (it.key().toString() == QStringLiteral("date"))
                date(cbor.writer);
            else
                it.value().toCbor(cbor.writer);
        }
        cbor.writer.endMap();
        QCborStreamReader reader(cbor.bytes);
        return SearchCoding::RecordReader().source(reader);
    };
    const auto seconds = sourceWith([](QCborStreamWriter& w) {
        w.append(QCborKnownTags::UnixTime_t);
        // No double equals this number exactly, but the nearest is off by less than a microsecond,
        // so the date must come out at the same millisecond as the source's.
        w.append(1700000000.123);
    });
    ASSERT_TRUE(seconds);
    EXPECT_EQ(seconds->date, expected.source.date);
    EXPECT_FALSE(sourceWith([](QCborStreamWriter& w) {
        w.append(QCborKnownTags::DateTimeString);
        w.append(QStringLiteral("yesterday"));
    }));
    // This text is the source's own date in valid form, and so is the one after it. Both are
    // refused for the tag alone: none here, a URL tag there.
    EXPECT_FALSE(sourceWith([](QCborStreamWriter& w) { w.append(QStringLiteral("2023-11-14T22:13:20.123Z")); }));
    EXPECT_FALSE(sourceWith([](QCborStreamWriter& w) {
        w.append(QCborKnownTags::Url);
        w.append(QStringLiteral("2023-11-14T22:13:20.123Z"));
    }));
}

TEST(SearchCoding, PassagesOfOneReaderShareTheirSourcesTexts)
{
    // Two passages of one source and one of another meeting with the same people: one string each.
    SearchPassage first;
    first.id = QStringLiteral("m1:notes:0:0");
    first.source = source();
    SearchPassage second = first;
    second.id = QStringLiteral("m1:notes:0:1");
    SearchPassage other = first;
    other.source.id = QStringLiteral("m2:notes");
    other.source.meetingKey = QStringLiteral("m2");
    other.id = QStringLiteral("m2:notes:0:0");
    Cbor cbor;
    cbor.writer.startArray(3);
    for (const SearchPassage* passage : {&first, &second, &other})
        SearchCoding::write(cbor.writer, *passage);
    cbor.writer.endArray();
    QCborStreamReader reader(cbor.bytes);
    // The reader stands on the array itself; it has to step inside before hasNext() can count off
    // the passages.
    ASSERT_TRUE(reader.enterContainer());
    // One reader serves the whole loop, since it is what lets later passages reuse strings read
    // earlier. Creating it inside the loop would make the shared-pointer checks fail.
    SearchCoding::RecordReader records;
    std::vector<SearchPassage> read;
    while (reader.hasNext()) {
        auto passage = records.passage(reader);
        ASSERT_TRUE(passage);
        read.push_back(std::move(*passage));
    }
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], first);
    EXPECT_EQ(read[2], other);
    // Compares addresses, not contents: equal pointers mean one string buffer in memory.
    // constData() is used because data() on a shared QString would detach it and give each its own
    // copy.
    EXPECT_EQ(read[0].source.id.constData(), read[1].source.id.constData());
    EXPECT_EQ(read[0].source.text.constData(), read[1].source.text.constData());
    // Sharing works across sources too: the third passage belongs to another meeting, yet its
    // equal people text uses the same buffer, while its different ID has its own.
    EXPECT_EQ(read[0].source.people.constData(), read[2].source.people.constData());
    EXPECT_NE(read[0].source.id.constData(), read[2].source.id.constData());
}
