#pragma once
// A movie file that keeps what it was given, for tests of the writer's timing rules.
//
// Thread rule: any thread.
#include "platform/MovieFile.h"

#include <atomic>
#include <mutex>
#include <vector>

class FakeMovieFile final : public MovieFile {
public:
    struct Appended {
        MovieTrack track;
        MediaTime pts; // movie time: pts − session start
        int frames;    // audio frames, 0 for video
    };

    [[nodiscard]] MovieFileStatus status() const override { return m_status; }
    [[nodiscard]] std::optional<QString> errorDescription() const override;
    void startSession(MediaTime sourceTime) override;
    [[nodiscard]] bool isReadyForMoreMediaData(MovieTrack track) const override;
    bool appendVideo(const MovieVideoFrame& frame) override;
    bool appendAudio(MovieTrack track, const MovieAudioSamples& samples) override;
    void markInputsFinished() override { m_inputsFinished = true; }
    void finishWriting() override;
    void cancelWriting() override { m_status = MovieFileStatus::cancelled; }

    // Test controls.
    void setReady(bool ready) { m_ready = ready; }
    void setRefuses(bool refuses) { m_refuses = refuses; }
    // Finishing ends in failed with this description (or, with an empty text, completes).
    void setFinishFailure(QString description);
    // Finishing leaves the status writing (an incomplete file without an error).
    void setFinishIncomplete(bool incomplete) { m_finishIncomplete = incomplete; }
    void setStatus(MovieFileStatus status) { m_status = status; }

    [[nodiscard]] std::vector<Appended> appended() const;
    [[nodiscard]] std::optional<MediaTime> sessionStart() const;
    [[nodiscard]] bool inputsFinished() const { return m_inputsFinished; }

private:
    mutable std::mutex m_lock;
    std::vector<Appended> m_appended;
    std::optional<MediaTime> m_sessionStart;
    std::optional<QString> m_error;
    QString m_finishFailure;
    std::atomic<MovieFileStatus> m_status{MovieFileStatus::writing};
    std::atomic<bool> m_ready{true};
    std::atomic<bool> m_refuses{false};
    std::atomic<bool> m_inputsFinished{false};
    std::atomic<bool> m_finishIncomplete{false};
};
