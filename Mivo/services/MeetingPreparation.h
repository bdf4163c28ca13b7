#pragma once
// The application's side of meeting preparation: gathers a meeting's material (the invite, who is met, up to two
// company websites, what is open from the last meeting with the same people), asks the summary engine for the
// research prompt, stores it in the meeting, copies it, and cleans an assistant's talking points into the
// teleprompter script. At most one preparation per meeting runs at a time.
//
// Usage (main thread; the application model owns one):
//     MeetingPreparation prep(hooks);
//     prep.prepareForMeeting(meeting);         // returns at once; the status line reports progress
//     prep.copyPreparationPrompt(meeting);     // or prepares when the meeting has none
//     prep.addTalkingPointsFromClipboard(meeting);
//
// Thread rule: main thread only. Website reads run on workers, the model on the engine's worker.
#include "services/StatusMessage.h"
#include "google/GoogleAccount.h"
#include "library/Models.h"
#include "prep/PreparationInput.h"
#include "prep/SafeFetch.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <optional>

class Clipboard;

class MeetingPreparation : public QObject {
    Q_OBJECT
public:
    // What is still open from the most recent earlier meeting with the same people.
    struct Brief {
        std::optional<QString> headline;
        QStringList pending; // task texts
    };

    struct Hooks {
        // The summary engine's prompt for the material (SummaryService::preparationPrompt).
        std::function<QCoro::Task<QString>(PreparationInput)> prompt;
        std::function<std::optional<GoogleAccount>()> account;
        // The meeting stored under a key, or null; and the store's save.
        std::function<Meeting*(const QString& key)> fetch;
        // False when the change could not be saved.
        std::function<bool()> save;
        std::function<void(const StatusMessage&)> setStatus;
        // The brief of the last meeting with the same people; none when there is none (null: never one).
        std::function<std::optional<Brief>(Meeting*)> brief;
        // Adds a text to the meeting's teleprompter script and tells the user; null: addToScript below.
        std::function<bool(const QString& text, Meeting*)> addToTeleprompter;
        Clipboard* clipboard = nullptr; // required for copying and pasting
        // How company sites are read; the product's public-only reads by default.
        FetchPolicy policy;
    };

    explicit MeetingPreparation(Hooks hooks, QObject* parent = nullptr);

    [[nodiscard]] const QSet<QString>& preparingPromptKeys() const { return m_preparing; }
    [[nodiscard]] const std::map<QString, QString>& preparationPromptErrors() const { return m_errors; }

    void prepareForMeeting(Meeting* meeting);
    void copyPreparationPrompt(Meeting* meeting);
    bool addTalkingPointsFromClipboard(Meeting* meeting);

    // The material of the prompt. Null when the meeting was deleted while its websites were read.
    QCoro::Task<std::optional<PreparationInput>> preparationInput(QString key);
    [[nodiscard]] bool isMe(const Person& person) const;
    // "- " + name part + "<" + address + ">" + company part.
    [[nodiscard]] static QString attendeeLine(const Person& person);
    // The free-mail domains of the big consumer mail services.
    [[nodiscard]] static const QSet<QString>& genericEmailDomains();
    // The teleprompter's own adding: a leading time stamp dropped, the text appended as a paragraph of its own
    // unless the script holds it; saves and tells the user. Returns whether the text was added.
    bool addToScript(const QString& text, Meeting* meeting);

signals:
    void preparationChanged();

private:
    QCoro::Task<> run(QString key);

    Hooks m_hooks;
    QSet<QString> m_preparing;
    std::map<QString, QString> m_errors;
};
