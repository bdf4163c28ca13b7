#pragma once
// The feedback draft: a mail to the support address in the desktop's mail composer, with a few questions and the
// facts support asks for (the version and build, the system, the computer, the transcript model, the Google
// sign-in); the status line says the draft opened.
//
// Thread rule: main thread only.
#include <QString>
#include <functional>

class GoogleAccountState;
class StatusLine;
class SummaryServicing;
class UserDefaults;

class FeedbackDraft {
public:
    // None of it is owned; all of it outlives the draft.
    struct Inputs {
        // The support address ("mivo.supportEmail").
        UserDefaults& defaults;
        // The desktop's mail composer (the summary queue's).
        SummaryServicing& mail;
        StatusLine& status;
        GoogleAccountState& account;
        QString version; // "Unknown" when empty
        QString build;   // "?" when empty
        // Whether a prepared Whisper model is on this computer; none: no model yet.
        std::function<bool()> whisperPrepared;
    };

    explicit FeedbackDraft(Inputs inputs) : m_in(std::move(inputs)) {}

    void open();
    // The facts' lines under `version`, one a line.
    [[nodiscard]] QString facts(const QString& version) const;

private:
    Inputs m_in;
};
