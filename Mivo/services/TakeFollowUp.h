#pragma once
// What follows a filed take and a redone transcript. A filed take: the model setup goes on (a call or a take may
// have held it), the Whisper model is suggested when none is ready or coming, the take's speakers are found and
// then its summary starts, and the index is brought up to date. A take recorded without a speech model asks for
// one: it is downloaded when allowed, and once it is ready the waiting takes are written down. A redone
// transcript is indexed again and summarised again: at once when summaries are ready, else queued.
//
//     TakeFollowUp followUp({speakers, summaries, capture, library, upkeep});
//     followUp.start();               // once, after the summary queue was attached (its model setup is there)
//     connect(&followUp, &TakeFollowUp::speechModelSuggested, island, ...);   // the island's offer
//
// Thread rule: main thread only. The suggestion's wait runs on the shared time source and holds the follow-up
// weakly; so does the task that finds a take's speakers.
#include <QCoroTask>
#include <QObject>
#include <QString>

class CaptureServicing;
class LibraryServicing;
class SearchUpkeep;
class SpeakerNaming;
class SummaryServicing;

class TakeFollowUp : public QObject {
    Q_OBJECT
public:
    // Not owned; they outlive the follow-up.
    struct Services {
        SpeakerNaming& speakers;
        SummaryServicing& summaries;
        CaptureServicing& capture;
        LibraryServicing& library;
        SearchUpkeep& search;
    };
    // How long after a filed take the missing Whisper model is suggested.
    static constexpr qint64 speechModelSuggestionMs = 3000;

    explicit TakeFollowUp(Services services, QObject* parent = nullptr);

    // Follows the capture's filed takes, its wish for a speech model and its redone transcripts, and the model
    // setup's models. Once, when the application starts.
    void start();

signals:
    // 3 s after a filed take no Whisper model is ready or downloading (as it was at the filing, once the model
    // setup went on) and no capture runs: the user is offered to get it.
    void speechModelSuggested();

private:
    void takeFiled(const QString& key);
    // After a take with a transcript was filed: the meeting is owed its summary, its speakers are found, then the
    // summary starts when summaries are ready. A failed speaker finding still leads to the summary; a take without
    // a transcript (or a meeting that is gone) is left alone.
    QCoro::Task<> speakersThenSummary(QString key);
    void transcriptRedone(const QString& key);
    void suggestSpeechModelSoon();

    Services m_services;
};
