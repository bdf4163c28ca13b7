// Naming voices and lines by hand on the naming object over a real library: one line, every line of a voice, the
// user as "You", the transcript rewritten whole and announced, voiceprints, and failed writes.
#include "base/Log.h"
#include "library/MeetingStore.h"
#include "NamingFixture.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoiceRecords.h"
#include "SpeakerLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SpeakerTest;

namespace {

// Makes a stored voice. The id is what lines refer to and the number is what is shown, as in
// "Speaker 2" for id 0.
SpeakerNames::Voice voice(int id, int number, std::vector<float> centroid = {1, 0, 0})
{
    SpeakerNames::Voice v;
    v.id = id;
    v.number = number;
    v.centroid = std::move(centroid);
    return v;
}

// Overwrites both the voice and the name, so leaving out the name clears it.
TranscriptLine of(TranscriptLine l, std::optional<int64_t> v, std::optional<QString> who = std::nullopt)
{
    l.voice = v;
    l.who = std::move(who);
    return l;
}

class HandNaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log path is shared by the whole process, so it is kept here and put back in
        // TearDown.
        m_usualLog = Log::filePath();
        Log::setFilePathForTesting(m_logDir.filePath(QStringLiteral("mivo.log")));
        m = fx.addMeeting(QStringLiteral("call:B2"), QStringLiteral("Review"));
        m->setVideoFilename(QStringLiteral("take.mov"));
        m->setTranscriptFilename(QStringLiteral("take.json"));
        write({me(0, QStringLiteral("Hello")), of(them(1, QStringLiteral("Hi there")), 0, QStringLiteral("Speaker 2")),
               of(them(5, QStringLiteral("Numbers look fine")), 1, QStringLiteral("Speaker 3")),
               of(them(9, QStringLiteral("Agreed")), 0, QStringLiteral("Speaker 2")),
               of(them(12, QStringLiteral("Same here")), 0, QStringLiteral("Speaker 2"))});
        // The two centroids are at right angles, which makes a later mix of them easy to work out
        // by hand.
        m->setVoicesJSON(QString::fromUtf8(*SpeakerNames::VoicesJSON::encode({voice(0, 2), voice(1, 3, {0, 1, 0})})));
        // The store takes ownership; the fixture keeps plain pointers that are valid only while
        // the store holds these people.
        priya = fx.store->insert(std::make_unique<Person>(QStringLiteral("priya@example.com"), QStringLiteral("Priya Raman")));
        tomas = fx.store->insert(std::make_unique<Person>(QStringLiteral("tomas@example.com"), QStringLiteral("Tomas Okafor")));
        fx.store->addPerson(m, priya);
        fx.store->addPerson(m, tomas);
        fx.store->save();
    }
    void TearDown() override
    {
        // Flushing before the path changes lets waiting entries reach the temporary log instead of
        // the usual one.
        Log::flush();
        Log::setFilePathForTesting(m_usualLog);
    }
    // Follows the meeting's current transcript name, so renaming the transcript redirects reads
    // and writes here too.
    QString path() const { return fx.store->mediaDirectory() + QLatin1Char('/') + m->transcriptFilename().value_or(QString()); }
    void write(const std::vector<TranscriptLine>& lines) { ASSERT_TRUE(TranscriptFile::write(path(), lines).written); }
    std::vector<TranscriptLine> lines() const { return TranscriptFile::read(path()); }
    // Lists the stored names in line order, with a dash for a line that has none.
    std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (const TranscriptLine& l : lines())
            out.push_back(l.who.value_or(QStringLiteral("-")));
        return out;
    }
    // Decodes the voices afresh on each call, so an earlier result doesn't show later changes.
    std::vector<SpeakerNames::Voice> voices() const { return SpeakerNaming::voices(*m).value_or(std::vector<SpeakerNames::Voice>{}); }
    // How often the meeting's transcript was announced as rewritten.
    int rewrites() const { return int(fx.written.count(m->key())); }
    QString log() const
    {
        Log::flush();
        QFile f(m_logDir.filePath(QStringLiteral("mivo.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    NamingFixture fx;
    Meeting* m = nullptr;
    Person* priya = nullptr;
    Person* tomas = nullptr;

private:
    QTemporaryDir m_logDir;
    QString m_usualLog;
};

} // namespace

TEST_F(HandNaming, OneLineIsNamedByHandAndKeepsItsName)
{
    const int rewritten = rewrites();
    const TranscriptLine agreed = lines()[3];
    fx->renameSpeaker(*m, agreed, QStringLiteral("  Dana \n"), false);
    EXPECT_EQ(names(), (std::vector<QString>{"-", "Speaker 2", "Speaker 3", "Dana", "Speaker 2"}));
    EXPECT_EQ(lines()[3].byHand, true);
    EXPECT_EQ(rewrites(), rewritten + 1);
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: renamed one line by hand")));

    // Naming its voice later leaves the hand-named line alone.
    fx->nameVoice(*m, 0, priya);
    EXPECT_EQ(names(), (std::vector<QString>{"-", "Priya", "Speaker 3", "Dana", "Priya"}));

    // Only the first of two equal lines changes; a line no longer stored changes nothing but still rewrites.
    TranscriptLine gone = agreed;
    gone.text = QStringLiteral("Never said");
    fx->renameSpeaker(*m, gone, QStringLiteral("Ezra"), false);
    EXPECT_EQ(names(), (std::vector<QString>{"-", "Priya", "Speaker 3", "Dana", "Priya"}));
    EXPECT_EQ(rewrites(), rewritten + 2);
}

TEST_F(HandNaming, NamesThatChangeNothing)
{
    const auto before = names();
    const int rewritten = rewrites();
    // A name of nothing but white space is empty once trimmed, so it is ignored even when asked
    // for the whole voice.
    fx->renameSpeaker(*m, lines()[1], QStringLiteral(" \n\t"), true);
    fx->renameSpeaker(*m, lines()[0], QStringLiteral("Dana"), false); // the user's own line
    fx->nameVoice(*m, 7, priya);                                     // no such voice
    EXPECT_EQ(names(), before);
    EXPECT_EQ(rewrites(), rewritten);
    EXPECT_TRUE(fx.changed.isEmpty()) << "nothing was written";
    EXPECT_FALSE(log().contains(QStringLiteral("speakers: renamed")));
}

TEST_F(HandNaming, EveryLineOfAVoiceTakesTheMatchingPersonAndLearnsTheVoiceprint)
{
    const int rewritten = rewrites();
    // A name that matches a candidate but for letter case links the voice to that person.
    fx->renameSpeaker(*m, lines()[1], QStringLiteral("priya raman"), true);
    // Lines show the short "Priya", not the typed text or the full name, while the voice itself is
    // linked by address.
    EXPECT_EQ(names(), (std::vector<QString>{"-", "Priya", "Speaker 3", "Priya", "Priya"}));
    const auto stored = voices();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].email, QStringLiteral("priya@example.com"));
    EXPECT_EQ(stored[0].how, QStringLiteral("you"));
    // The link to a person stands in for a heard name, so none is stored.
    EXPECT_FALSE(stored[0].heardName);
    // She had no voiceprint before, so the voice's centroid becomes the first one unchanged.
    EXPECT_EQ(SpeakerNames::decode(priya->voiceprint()), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(rewrites(), rewritten + 1);
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: renamed a voice by hand")));

    // A name that matches nobody is the voice's heard name, shown as typed.
    fx->renameSpeaker(*m, lines()[2], QStringLiteral("Ezra from finance"), true);
    EXPECT_EQ(voices()[1].heardName, QStringLiteral("Ezra from finance"));
    EXPECT_EQ(names()[2], QStringLiteral("Ezra from finance"));
}

TEST_F(HandNaming, NamingAnotherVoiceAsTheSamePersonTakesTheNameAway)
{
    fx->nameVoice(*m, 0, priya);
    std::vector<SpeakerNames::Voice> v = voices();
    v[0].heardName.reset();
    fx->nameVoice(*m, 1, priya);
    v = voices();
    // Within a meeting a person belongs to one voice. Giving her voice 1 strips voice 0 of both
    // the address and the note of how it was named, and its lines go back to their number.
    EXPECT_FALSE(v[0].email);
    EXPECT_FALSE(v[0].how);
    EXPECT_EQ(v[1].email, QStringLiteral("priya@example.com"));
    EXPECT_EQ(names(), (std::vector<QString>{"-", "Speaker 2", "Priya", "Speaker 2", "Speaker 2"}));
    // The print moved three tenths of the way from the first voice towards the second.
    const auto print = SpeakerNames::decode(priya->voiceprint());
    ASSERT_TRUE(print);
    // Seven tenths of {1, 0, 0} plus three tenths of {0, 1, 0} is {0.7, 0.3, 0}, which is then
    // normalised.
    EXPECT_EQ(*print, SpeakerNames::normalised({0.7f, 0.3f, 0}));

    // Clearing a voice: its lines show its number again; the print stays.
    fx->nameVoice(*m, 1, nullptr);
    EXPECT_FALSE(voices()[1].email);
    EXPECT_EQ(names()[2], QStringLiteral("Speaker 3"));
    EXPECT_EQ(SpeakerNames::decode(priya->voiceprint()), print);
}

TEST_F(HandNaming, LinesWithoutAVoiceAreRenamedTogether)
{
    // Two lines share the name "Guest" without a voice, one has neither name nor voice, and the
    // last has a voice but no name.
    write({of(them(1, QStringLiteral("One")), std::nullopt, QStringLiteral("Guest")), of(them(2, QStringLiteral("Two")), std::nullopt),
           of(them(3, QStringLiteral("Three")), std::nullopt, QStringLiteral("Guest")), of(them(4, QStringLiteral("Four")), 0)});
    std::vector<TranscriptLine> now = lines();
    // The helper above can't mark a line as named by hand, so the lines are read back, changed and
    // written again.
    now[2].byHand = true;
    write(now);
    fx->renameSpeaker(*m, lines()[0], QStringLiteral("Ezra"), true);
    // Without a voice, lines belong together by their shared name. "Three" is also a "Guest" but
    // was named by hand, so it stays.
    EXPECT_EQ(names(), (std::vector<QString>{"Ezra", "-", "Guest", "-"}));
    // Unlike naming a single line, renaming a group doesn't mark its lines as named by hand, so
    // they aren't protected afterwards.
    EXPECT_FALSE(lines()[0].byHand);
    EXPECT_TRUE(log().contains(QStringLiteral("speakers: renamed every line by hand")));
}

TEST_F(HandNaming, TheUserIsWrittenAsYou)
{
    fx.account = MailAccount{QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh")};
    // The account's first name alone is enough to mean the user, and so is "you" in any letter
    // case.
    fx->renameSpeaker(*m, lines()[2], QStringLiteral("Rebecca"), false);
    fx->renameSpeaker(*m, lines()[1], QStringLiteral("YOU"), true);
    EXPECT_EQ(names(), (std::vector<QString>{"-", "You", "You", "You", "You"}));
    // The voice keeps the text as typed; only the lines get the fixed spelling "You".
    EXPECT_EQ(voices()[0].heardName, QStringLiteral("YOU"));
    // The user is never a candidate.
    Person* me = fx.store->insert(std::make_unique<Person>(QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh")));
    // She is now attached to the meeting like the others, so only the match with the account can
    // keep her out of the list.
    fx.store->addPerson(m, me);
    const auto candidates = fx->voiceCandidates(*m);
    EXPECT_EQ(candidates, (std::vector<Person*>{priya, tomas}));
}

TEST_F(HandNaming, AFailedWriteChangesNothingAndTeachesNothing)
{
    // The transcript's name now points at a folder: the atomic write cannot replace it.
    const auto before = lines();
    m->setTranscriptFilename(QStringLiteral("blocked"));
    QDir(fx.store->mediaDirectory()).mkpath(QStringLiteral("blocked"));
    // Writing the old file still works, which shows that the folder accepts writes and that the
    // failure below comes from the blocked name.
    ASSERT_TRUE(TranscriptFile::write(fx.store->mediaDirectory() + QStringLiteral("/take.json"), before).written);
    const int rewritten = rewrites();
    const QString voicesBefore = *m->voicesJSON();
    // Taken from the earlier copy, because reading the transcript now would go to the blocked
    // name.
    TranscriptLine line = before[1];
    // Tries the three ways in: a voice named through a line, a voice named directly, and a single
    // line.
    fx->renameSpeaker(*m, line, QStringLiteral("Priya Raman"), true);
    fx->nameVoice(*m, 0, priya);
    fx->renameSpeaker(*m, line, QStringLiteral("Dana"), false);
    EXPECT_EQ(rewrites(), rewritten);
    EXPECT_TRUE(fx.changed.isEmpty()) << "nothing was written";
    // Voices and voiceprints must change only once the transcript is written. Otherwise the stored
    // voices would disagree with the names in the lines.
    EXPECT_EQ(*m->voicesJSON(), voicesBefore);
    EXPECT_FALSE(priya->voiceprint());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("speakers: couldn't save the transcript — "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("speakers: renamed")));
}

// The steps build on each other, each changing one thing about the same meeting.
TEST_F(HandNaming, WhoMayHaveSeveralSpeakers)
{
    EXPECT_FALSE(fx->mightHaveSeveralSpeakers(*m)); // voices stored
    m->setVoicesJSON(std::nullopt);
    EXPECT_TRUE(fx->mightHaveSeveralSpeakers(*m)); // two recipients
    fx.store->removePerson(m, tomas);
    EXPECT_FALSE(fx->mightHaveSeveralSpeakers(*m)); // one
    m->setVideoFilename(std::nullopt);
    EXPECT_FALSE(fx->mightHaveSeveralSpeakers(*m));
}

TEST_F(HandNaming, TheFloorNamesWhatNoVoiceNames)
{
    // A line whose voice is unknown takes the page's floor holder over its words (or its start and 3 s).
    write({of(them(1, QStringLiteral("Hi there")), 0), of(them(20, QStringLiteral("Late words"), words(21, 23, 2)), 9),
           of(them(30, QStringLiteral("Unheard")), 9)});
    m->setSpeakingJSON(QString::fromUtf8(SpeakingSpans::encode({{QStringLiteral("Lena"), 20.5, 24}, {QStringLiteral("Rebecca"), 29, 34}})));
    fx.account = MailAccount{QStringLiteral("rebecca@example.com"), QStringLiteral("Rebecca Walsh")};
    // Naming voice 0 works out the whole transcript again, which is why the lines of voice 9
    // change too.
    fx->nameVoice(*m, 0, tomas);
    // The last line's window, 30 to 33, lies in Rebecca's mark. She is the user, and a line from
    // the other side doesn't take her name.
    EXPECT_EQ(names(), (std::vector<QString>{"Tomas", "Lena", "-"}));
}
