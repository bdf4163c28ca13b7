#pragma once
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

// The state of the system speech analyzer's language model for a locale.
enum class SpeechAssets { unknown, installed, downloadable, unsupported };

// The system's own live speech analyzer, one stream per side of a take, with its language models. This system has
// no such analyzer: every operation answers as a system without one does — nothing is supported, no locale
// resolves, every model is unsupported, and installing or preparing one fails — so the capture service transcribes
// with its Whisper engine and the model setup shows the system model as unsupported. No stream can be made.
//
// Thread rule: any thread; nothing is kept.
namespace AppleSpeechStream {

// Whether the system analyzer exists here: never.
[[nodiscard]] bool isAvailable();
// Whether the analyzer transcribes exactly this locale.
[[nodiscard]] bool supports(const QLocale& locale);
// The locale the analyzer supports for the wanted one (completed with the user's region), or none.
[[nodiscard]] std::optional<QLocale> resolve(const QLocale& locale);
[[nodiscard]] SpeechAssets assetStatus(const QLocale& locale);
// Installs the model for the locale. Throws MivoError "Apple's speech model doesn't cover <identifier>." when no
// supported locale exists for it.
void install(const QLocale& locale, const std::function<void(double)>& progress);
// Installs the model of an already resolved locale unless it is there. Throws MivoError when it cannot.
void prepare(const QLocale& locale);

} // namespace AppleSpeechStream
