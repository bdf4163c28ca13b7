/*
 * Hands out records and watches that the caller owns, while raw pointers to them stay in lists for
 * the test to drive. Each object enters its list when it is made and leaves it in its destructor.
 * Audio goes from `deliver` straight into the callback stored on the record.
 */
#include "doubles/FakeAudioServer.h"

#include "base/MivoError.h"

#include <algorithm>

QString FakeAudioServer::callAudioSource()
{
    if (m_callSource.isEmpty())
        throw MivoError(QStringLiteral("No sound output to record the call from."));
    return m_callSource;
}

void FakeAudioServer::failNextRecords(int count, QString message)
{
    m_failNext.arm(count, std::move(message));
}

std::unique_ptr<AudioRecord> FakeAudioServer::record(const AudioRecordOptions& options, AudioRecordCallbacks callbacks)
{
    // Runs before the armed failure is checked, so a refused call triggers the hook too but leaves
    // `m_opened` unchanged; the first record that succeeds gets id 1.
    if (onRecord)
        onRecord();
    m_failNext.throwIfArmed();
    auto record = std::make_unique<FakeRecord>();
    record->options = options;
    record->callbacks = std::move(callbacks);
    record->server = this;
    record->id = std::uint32_t(++m_opened);
    m_records.push_back(record.get());
    return record;
}

namespace {
// Shares ownership of the list, so its destructor can still unregister after the server is gone.
class FakeWatch final : public AudioServerWatch {
public:
    FakeWatch(std::shared_ptr<std::vector<std::function<void()>*>> list, std::function<void()> fn)
        : m_list(std::move(list)), m_fn(std::move(fn))
    {
        m_list->push_back(&m_fn);
    }
    ~FakeWatch() override { std::erase(*m_list, &m_fn); }

private:
    std::shared_ptr<std::vector<std::function<void()>*>> m_list;
    std::function<void()> m_fn;
};
} // namespace

std::unique_ptr<AudioServerWatch> FakeAudioServer::watchServer(std::function<void()> onChange)
{
    return std::make_unique<FakeWatch>(m_watchers, std::move(onChange));
}

void FakeAudioServer::announceChange()
{
    // A callback may create a watch, which grows the list; looping over a copy keeps the iterators
    // valid and leaves the newcomer for the next change.
    const auto copy = *m_watchers;
    for (auto* fn : copy)
        (*fn)();
}

std::vector<FakeAudioServer::FakeRecord*> FakeAudioServer::records() const { return m_records; }

FakeAudioServer::FakeRecord::~FakeRecord()
{
    if (server)
        std::erase(server->m_records, this);
}

void FakeAudioServer::FakeRecord::moveTo(const QString& sourceUid)
{
    if (server && !server->m_moveFailure.isEmpty()) {
        // Clearing the message before the throw makes the failure happen once; the source stays
        // unchanged.
        const QString message = std::exchange(server->m_moveFailure, QString());
        throw MivoError(message);
    }
    options.source = sourceUid;
}

void FakeAudioServer::FakeRecord::deliver(std::size_t frames, float value, std::int64_t ptsNs)
{
    AudioBlock block;
    block.channels = options.channels;
    block.rate = options.rate;
    block.ptsNs = ptsNs;
    // 480 frames of 2 channels give 960 samples.
    block.samples.assign(frames * std::size_t(options.channels), value);
    if (callbacks.onAudio)
        callbacks.onAudio(std::move(block));
}
