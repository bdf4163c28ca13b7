#pragma once
#include "speech/WhisperPool.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QTextStream;

// The application as a set of developer command-line tools: a launch argument beginning "--dev-" selects one,
// further arguments are file paths; the tool prints what it found on standard output and ends the process.
//
// Thread rule: main thread, once per launch, before anything else of the application starts.
namespace DevTools {

enum class Tool { none, crash, models, crashCheck, searchPreviews, summarize, transcribe, speakers, echo, floor,
                  dmgBackground, prepPrompt };

// What the launch arguments ask for. `usage` is set when the tool's arguments are missing (exit status 2).
struct Selection {
    Tool tool = Tool::none;
    std::optional<QString> usage;
    QString path;                     // recording, transcript, notes file or folder
    std::optional<QString> language;  // --dev-transcribe; none: detect
    std::optional<int> expectedVoices; // --dev-speakers
    QString spansPath;                // --dev-floor
    std::optional<QString> outputPath; // --dev-floor
    bool forceLocalModel = false;     // --dev-summarize
    QString userName;                 // --dev-summarize
    QStringList others;               // --dev-summarize
    QString title;                    // --dev-prep-prompt
    QStringList emails;               // --dev-prep-prompt
    std::optional<QUrl> sendAddress;  // --dev-crash-check
};

// The dispatcher's selection rules over the whole argument list (program path first).
[[nodiscard]] Selection select(const QStringList& arguments);

// Runs the selected tool. Returns false when no tool was selected; otherwise the tool ends the process.
bool handle(int argc, char** argv);

// The transcription tool's body: prints to `out`, returns the exit status (0 done, 1 without the speech model
// or after a "failed: " line). Tests pass quicker engine options and their own answer to whether the model is
// on disk (`modelInstalled`; empty: WhisperPool::installed()).
int transcribe(const QString& path, const std::optional<QString>& language, QTextStream& out,
               const WhisperPool::Options& engine = {}, const std::function<bool()>& modelInstalled = {});

// Whole seconds as "m:ss" (minutes without a leading zero).
[[nodiscard]] QString minutesSeconds(double seconds);

} // namespace DevTools
