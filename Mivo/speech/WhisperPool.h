#pragma once
#include "library/TranscriptLine.h"
#include "speech/WhisperRunner.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The one on-device Whisper speech-to-text engine: finds or downloads a model, keeps at most one loaded, turns
// custom terms into a decoding prompt, detects the language of a stretch of audio, and transcribes one chunk of
// 16 kHz mono samples at a time into text with timed words, dropping output that is Whisper invention.
//
// Thread rule: any thread; every operation blocks its caller. The pool's fields are guarded by one lock that is
// never held while a model downloads, loads or decodes. A whisper.cpp context is not re-entrant, so decodes and
// detections on one loaded model run one at a time, in the order they arrived (a FIFO queue per runner); a
// transcription that began before an unload or a new load ends with the runner it began with. Two loads may run
// at once; the one that finishes last decides the loaded model.
class WhisperPool {
public:
    struct Heard {
        QString text;                // trimmed, at least 2 characters
        std::vector<TranscriptWord> words; // seconds from the chunk's first sample; empty without word timings
    };

    struct Options {
        std::shared_ptr<WhisperRuntime> runtime;        // nullptr: whisper.cpp with the model hub
        std::function<void(const QString&)> systemLog;  // nullptr: the system log (syslog)
        int threads = 0;                  // 0: "MIVO_WHISPER_THREADS", else up to 4 of this machine's cores
        float temperatureIncrement = 0.2f; // tests use 0: random weights make fallbacks slow
        int sampleLength = 224;
    };

    struct Installed {
        QString variant;
        QString folder; // the folder holding the model file
        QString file;   // the model file
    };

    WhisperPool();
    explicit WhisperPool(Options options);
    ~WhisperPool();
    WhisperPool(const WhisperPool&) = delete;
    WhisperPool& operator=(const WhisperPool&) = delete;

    static inline const QString defaultVariant = QStringLiteral("openai_whisper-large-v3-v20240930_turbo");
    static inline const QString baseVariant = QStringLiteral("openai_whisper-base");
    // The variants that count as an installed copy of the default, the default first.
    static const QStringList& alsoGood();

    // The first complete copy of a variant of `alsoGood` on this machine, or nothing. Never fails.
    [[nodiscard]] static std::optional<Installed> installed();
    // "<Documents>/huggingface/models/<repository>/<default variant>": the system's own download folder.
    [[nodiscard]] static QString modelFolder();
    // "whisper.prepared." + the installed variant, or + the default variant when none is installed.
    [[nodiscard]] static QString preparedKey();
    // Downloads the default variant (progress 0…1, from the downloading thread). Errors are passed on. A set
    // `cancelled` ends the download within 100 ms with the hub's error; nothing partial counts as installed.
    static void download(const std::function<void(double)>& progress, const std::function<bool()>& cancelled = {});
    // Loads the default variant into a throwaway pool and lets it go, so the first real load is quick.
    static void prepare();
    [[nodiscard]] static bool isSoundCaption(const QString& text);
    // Why decoded output is not speech, or nothing when it is accepted.
    [[nodiscard]] static std::optional<QString> rejectionReason(const QString& text,
                                                                const std::vector<RunnerSegment>& segments,
                                                                const QString& language);

    [[nodiscard]] bool isLoaded() const;
    // Whether loading the default variant needs no download: a copy is installed, or the runtime finds its files
    // on this computer.
    [[nodiscard]] bool modelOnComputer() const;
    [[nodiscard]] std::optional<QString> loadedModel() const;
    [[nodiscard]] std::optional<std::vector<int>> promptTokens() const;
    void setVocabulary(const QStringList& terms);
    // Makes `model` the loaded model, downloading it first when needed. Errors are passed on; the pool keeps
    // what it had.
    void load(const QString& model, const std::function<void(double)>& progress);
    // Drops the loaded model at once; its memory is returned on a pool thread, never the caller's.
    void unload();
    // The detected language code and e^(its log-probability); 1 when the runner gives no probability for it.
    // Throws MivoError "Whisper model isn't loaded." when nothing is loaded.
    [[nodiscard]] std::pair<QString, double> detectLanguage(const std::vector<float>& samples);
    // One chunk; nothing when the output was rejected. Throws "Whisper model isn't loaded." when nothing is loaded.
    [[nodiscard]] std::optional<Heard> transcribe(const std::vector<float>& samples, const QString& language,
                                                  bool words);

    [[nodiscard]] int threads() const { return m_threads; }

private:
    struct Loaded;
    [[nodiscard]] std::optional<Heard> decode(const std::vector<float>& samples, const QString& language,
                                              const std::optional<std::vector<int>>& prompt, bool words,
                                              const std::shared_ptr<Loaded>& with);
    void systemLog(const QString& message) const;
    [[nodiscard]] std::shared_ptr<Loaded> current() const;

    Options m_options;
    std::shared_ptr<WhisperRuntime> m_runtime;
    int m_threads = 1;
    mutable std::mutex m_lock;
    std::shared_ptr<Loaded> m_kit;            // guarded by m_lock
    std::optional<QString> m_loadedModel;     // guarded by m_lock
    std::optional<std::vector<int>> m_promptTokens; // guarded by m_lock
};
