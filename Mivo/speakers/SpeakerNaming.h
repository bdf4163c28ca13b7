#pragma once
// Speaker naming: after a call, who of the other side said each line (one person on the meeting page, the page's
// floor, the floor with voice pitch, or the call track's voices); naming voices and lines by hand; the transcript
// cache both read; the speaking-span watcher a browser call's take runs; and the refresh of the meeting page's
// label lists. It writes the meetings' transcript files and voices into the library and reports by signals; what
// it needs of the rest of the application arrives in its options.
//
// Basic usage (the application model makes the one object and follows its signals):
//
//     SpeakerNaming::Options options;
//     options.store = meetingStore;                                   // the library
//     options.captureBusy = [&] { return capture.state().isBusy(); };
//     options.account = [&] { return signedInAccount(); };
//     ...                                                             // the speech model, defaults, label source
//     SpeakerNaming naming(std::move(options));
//     QObject::connect(&naming, &SpeakerNaming::transcriptWritten, ...);   // views read the transcript again
//     naming.scheduleLabelRefresh();                                  // once, at start
//     co_await naming.findSpeakers(meeting);                          // after a filed take; never throws
//     naming.renameSpeaker(*meeting, line, QStringLiteral("Priya"), true);
//
// Thread rule: main thread only. Diarisation and pitch reading run on the thread pool while `findSpeakers` is
// suspended; after each suspension the capture is asked again and the meeting fetched anew by its key.
#include "base/TimeSource.h"
#include "library/TranscriptLine.h"
#include "speakers/MeetingPeople.h"
#include "speakers/SpeakerFinder.h"
#include "speakers/SpeakingSpan.h"
#include "speakers/VoiceRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ActiveSpeakerWatcher;
class MeetingStore;
class QNetworkAccessManager;
class UserDefaults;

class SpeakerNaming : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    // Keys of the meetings whose call track is being diarised now, in the order their diarisation began.
    Q_PROPERTY(QStringList finding READ finding NOTIFY findingChanged)
    // Whether this build can diarise a call track (read once when the object was made).
    Q_PROPERTY(bool modelsReady READ modelsReady CONSTANT)

public:
    // The off-thread work of speaker finding: the diarisation and the pitch reader (tests slow or fail them).
    // An empty one is the standard one (SpeakerFinder::listen, VoicePitch::read).
    struct Tools {
        std::function<SpeakerFinder::Heard(const QString& path, std::optional<int> expected)> listen;
        std::function<std::vector<float>(const QString& path, double from, double to)> read;
    };

    struct Options {
        // Out of line: the watcher's type is complete only there.
        Options();
        Options(Options&&) noexcept;
        Options& operator=(Options&&) noexcept;
        ~Options();

        // The library. Not owned; without one nothing is found, named or written.
        MeetingStore* store = nullptr;
        // Whether a take runs (every capture state but idle and failed): nothing is found, written or refreshed
        // then. Empty: never.
        std::function<bool()> captureBusy;
        // Lets the capture's speech model go; true when it went. Empty: nothing to let go.
        std::function<bool()> dropSpeechModel;
        // This computer's memory in bytes (a diarisation on less than 12 GiB lets the speech model go first).
        // Empty: this machine's.
        std::function<qint64()> physicalMemory;
        // The signed-in account, asked at each use; none when signed out. Empty: signed out.
        std::function<std::optional<MailAccount>()> account;
        // Where the label lists are kept. Not owned; required.
        UserDefaults* defaults = nullptr;
        // The label document's address, asked at each refresh.
        std::function<QUrl()> labelSource;
        // The label download's network manager. Not owned; nullptr: the process's own.
        QNetworkAccessManager* network = nullptr;
        // The speaking-span watcher; one over the standard platform when none.
        std::unique_ptr<ActiveSpeakerWatcher> watcher;
    };

    explicit SpeakerNaming(Options options, QObject* parent = nullptr);
    ~SpeakerNaming() override;

    // The one speaking-span watcher; the capture starts it when a browser call's take starts and stops it when
    // the take is filed.
    [[nodiscard]] ActiveSpeakerWatcher& watcher() const { return *m_options.watcher; }
    [[nodiscard]] bool modelsReady() const { return m_modelsReady; }
    [[nodiscard]] const QStringList& finding() const { return m_finding; }
    Q_INVOKABLE bool isFinding(const QString& key) const { return m_finding.contains(key); }
    void setTools(Tools tools) { m_tools = std::move(tools); }

    // The label lists are refreshed 20 s from now and then every three hours, each time only while no take runs
    // (MeetLabels downloads at most once a day itself). Called once.
    void scheduleLabelRefresh();

    // The workspace's find-speakers action: starts `findSpeakers` for the stored meeting and returns at once.
    Q_INVOKABLE void startFinding(const QString& key);
    // Works out who of the other side said each line and stores it in the transcript file and the meeting's
    // voices. Never throws; writes only while no take runs and the meeting is still in the library.
    QCoro::Task<> findSpeakers(Meeting* meeting);

    // The meeting's transcript lines from its file (cached by file name and modification time, fresh line ids at
    // every read); none without a readable file.
    [[nodiscard]] std::vector<TranscriptLine> transcript(const Meeting& meeting);
    // Whether the workspace offers to find the meeting's speakers: a take with no voices stored whose people
    // (but the user) are not exactly one.
    [[nodiscard]] bool mightHaveSeveralSpeakers(const Meeting& meeting) const;
    // Whom a voice may be named after: the meeting's people but the user, else the first eight of the people
    // directory.
    [[nodiscard]] std::vector<Person*> voiceCandidates(const Meeting& meeting) const;
    [[nodiscard]] static std::optional<std::vector<SpeakerNames::Voice>> voices(const Meeting& meeting);
    // Names a voice as a person, or clears its name (no person). False when nothing could be written (the old
    // names stay).
    bool nameVoice(Meeting& meeting, int voice, Person* person);
    // Renames the speaker of one line (by hand), or of every line of its voice. False when the name is blank, the
    // line is the user's or the transcript could not be written (the old names stay).
    bool renameSpeaker(Meeting& meeting, const TranscriptLine& line, const QString& name, bool allLines);

signals:
    void findingChanged();
    // The meeting's transcript file was rewritten with names its views show: they read it again.
    void transcriptWritten(const QString& key);
    // The meeting's transcript or voices were written: what lists the recordings or searches the library follows.
    void contentChanged(const QString& key);

private:
    void setFinding(const QString& key, bool finding);
    [[nodiscard]] bool captureBusy() const;
    // Lets the speech model go before a diarisation on a computer with less than 12 GiB of memory.
    QCoro::Task<> makeRoomForSpeakers();
    // The stored meeting of a key; none once it is gone or in the bin.
    [[nodiscard]] Meeting* meeting(const QString& key) const;
    [[nodiscard]] std::optional<MailAccount> account() const;
    // The meeting's people but the signed-in user, by display name.
    [[nodiscard]] std::vector<Person*> recipients(const Meeting& meeting) const;
    // The names the meeting page showed speaking, without the user's own.
    [[nodiscard]] std::vector<SpeakingSpan> spansOfOthers(const Meeting& meeting) const;
    [[nodiscard]] std::vector<TranscriptLine> youNamed(std::vector<TranscriptLine> lines) const;
    // The write-back helpers of speaker naming. `label` rewrites the transcript file; `save` writes the transcript
    // labelled by voice, then the voices, then saves the library; both answer whether the transcript was
    // written. `learn` moves the voice's person's voiceprint towards its centroid (saved by the next library save).
    [[nodiscard]] bool writeTranscript(Meeting& meeting, const std::vector<TranscriptLine>& lines);
    bool label(Meeting& meeting, const std::vector<TranscriptLine>& lines);
    void learn(const SpeakerNames::Voice& voice);
    bool save(const std::vector<SpeakerNames::Voice>& voices, const std::vector<TranscriptLine>& lines, Meeting& meeting,
              const std::map<QUuid, QString>& keeping);

    Options m_options;
    bool m_modelsReady = false;
    QStringList m_finding;
    Tools m_tools;
    struct StampedTranscript {
        QString file;
        QDateTime stamp;
        std::vector<TranscriptLine> lines;
    };
    std::map<QString, StampedTranscript> m_transcripts;
    TimeSource::Token m_labelsToken = 0;
};
