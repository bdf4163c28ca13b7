#include "capture/LiveEcho.h"

#include "speech/WhisperSamples.h"

#include <cmath>

std::shared_ptr<LiveEcho> LiveEcho::make() { return make(EchoRemover::Options{}); }

std::shared_ptr<LiveEcho> LiveEcho::make(EchoRemover::Options options)
{
    auto remover = EchoRemover::make(kRate, std::move(options));
    if (!remover)
        return nullptr;
    return std::shared_ptr<LiveEcho>(new LiveEcho(std::move(remover)));
}

LiveEcho::LiveEcho(std::unique_ptr<EchoRemover> remover) : m_remover(std::move(remover)) {}

LiveEcho::~LiveEcho() = default;

std::optional<std::vector<float>> LiveEcho::convert(const MovieAudioSamples& block, std::unique_ptr<WhisperSamples>& slot)
{
    if (block.frames <= 0 || block.channels <= 0 || block.sampleRate <= 0 || !block.samples)
        return std::nullopt;
    if (block.channels == 1 && block.sampleRate == kRate)
        return std::vector<float>(block.samples, block.samples + block.frames);
    if (!slot || slot->sampleRate() != block.sampleRate || slot->channels() != block.channels)
        slot = WhisperSamples::make(block.sampleRate, block.channels, kRate);
    if (!slot)
        return std::nullopt;
    return slot->convert(block.samples, block.frames);
}

void LiveEcho::heard(const MovieAudioSamples& call)
{
    if (const auto samples = convert(call, m_callConverter))
        m_remover->heard(*samples);
}

std::vector<CapturedAudio> LiveEcho::cleaned(const MovieAudioSamples& mic)
{
    std::vector<CapturedAudio> out;
    const auto samples = convert(mic, m_micConverter);
    if (!samples || mic.pts < 0)
        return out;
    const double start = double(mic.pts) / double(kNanosPerSecond);
    for (auto& piece : m_remover->cleaned(samples->data(), samples->size(), start)) {
        if (piece.samples.empty())
            continue;
        CapturedAudio block;
        block.samples = std::move(piece.samples);
        block.channels = 1;
        block.rate = kRate;
        // The first piece of an input block keeps that block's exact stamp; later ones are reckoned from it.
        block.ptsNs = piece.start == start ? mic.pts : MediaTime(std::llround(piece.start * double(kNanosPerSecond)));
        out.push_back(std::move(block));
    }
    return out;
}
