#pragma once
// Test double of the sound server: devices and failures set by hand; audio is pushed by the test.
//
// Thread rule: main thread only; a record delivers on whichever thread the test calls `deliver` from.
#include "doubles/FailNext.h"
#include "platform/AudioServer.h"

#include <functional>
#include <memory>
#include <vector>

class FakeAudioServer final : public AudioServer {
public:
    struct FakeRecord;
    [[nodiscard]] std::optional<AudioDevice> defaultInput() override { return m_defaultInput; }
    [[nodiscard]] QString callAudioSource() override;
    [[nodiscard]] std::unique_ptr<AudioRecord> record(const AudioRecordOptions& options,
                                                      AudioRecordCallbacks callbacks) override;
    [[nodiscard]] std::unique_ptr<AudioServerWatch> watchServer(std::function<void()> onChange) override;

    // Test controls.
    void setDefaultInput(std::optional<AudioDevice> device) { m_defaultInput = std::move(device); }
    void setCallAudioSource(QString source) { m_callSource = std::move(source); }
    // The next `record` calls throw this message (one per call, then records succeed again).
    void failNextRecords(int count, QString message = QStringLiteral("The sound server refused the stream."));
    // The next moveTo throws.
    void failNextMove(QString message) { m_moveFailure = std::move(message); }
    // Called as each record opens, before it can fail (a test advances virtual time there: a server slow to answer).
    std::function<void()> onRecord;
    // Tells the watchers that the server changed (as the real server would, on the main thread).
    void announceChange();
    // Live records, oldest first.
    [[nodiscard]] std::vector<FakeRecord*> records() const;
    [[nodiscard]] int recordsOpened() const { return m_opened; }
    [[nodiscard]] int watchers() const { return int(m_watchers->size()); }

    struct FakeRecord final : AudioRecord {
        AudioRecordOptions options;
        AudioRecordCallbacks callbacks;
        FakeAudioServer* server = nullptr;
        std::uint32_t id = 0;
        ~FakeRecord() override;
        void moveTo(const QString& sourceUid) override;
        [[nodiscard]] std::uint32_t index() const override { return id; }
        // Delivers `frames` frames of a constant `value` (stamped `ptsNs`).
        void deliver(std::size_t frames, float value, std::int64_t ptsNs);
        void fail(const QString& reason) { if (callbacks.onFailure) callbacks.onFailure(reason); }
    };

private:
    std::optional<AudioDevice> m_defaultInput = AudioDevice{QStringLiteral("fake_source"), QStringLiteral("Fake Microphone")};
    QString m_callSource = QStringLiteral("fake_sink.monitor");
    FailNext m_failNext;
    QString m_moveFailure;
    int m_opened = 0;
    std::vector<FakeRecord*> m_records;
    std::shared_ptr<std::vector<std::function<void()>*>> m_watchers = std::make_shared<std::vector<std::function<void()>*>>();
};
