#pragma once
// Generated takes for the speaker tests: a movie whose call track (stereo) holds given 16 kHz samples and whose
// microphone (mono) is silent, written with the ffmpeg program; and voice-like sounds to fill it.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace TakeMovies {

inline constexpr int kRate = 16000;

inline bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// A buzzy voice: a fundamental at `hertz` with harmonics shaped by two resonances, and a little breath noise;
// a syllable rhythm of four a second keeps the level moving as speech does.
inline std::vector<float> voice(double hertz, double formant1, double formant2, double seconds, uint32_t seed = 1)
{
    std::vector<float> out(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (int h = 1; h * hertz < 7000; ++h) {
            const double f = h * hertz;
            const double gain = 1.0 / (1.0 + std::pow((f - formant1) / 150.0, 2)) + 0.6 / (1.0 + std::pow((f - formant2) / 250.0, 2));
            v += gain * std::sin(2 * M_PI * f * t);
        }
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / double(1 << 24) - 0.5;
        const double syllable = 0.55 + 0.45 * std::sin(2 * M_PI * 4 * t);
        out[i] = float(0.12 * syllable * v + 0.004 * noise);
    }
    return out;
}

inline bool haveEspeak() { return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(); }

// `text` spoken by an espeak-ng voice at a pitch (0–99) and a speed (words a minute; espeak-ng's default is 175),
// as 16 kHz samples trimmed to the sound; empty when espeak-ng fails.
inline std::vector<float> speak(const QString& voice, int pitch, const QString& text, int wordsPerMinute = 175)
{
    QProcess p;
    p.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-p"), QString::number(pitch),
                                          QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("--stdout"),
                                          text});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QByteArray all = p.readAllStandardOutput();
    if (all.size() < 44)
        return {};
    const int rate = qFromLittleEndian<qint32>(all.constData() + 24);
    std::vector<float> in;
    for (qsizetype i = 44; i + 1 < all.size(); i += 2)
        in.push_back(float(qFromLittleEndian<qint16>(all.constData() + i)) / 32768.0f);
    if (in.empty() || rate <= 0)
        return {};
    std::vector<float> out(std::size_t(double(in.size()) * kRate / rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = double(i) * rate / kRate;
        const std::size_t k = std::min(std::size_t(x), in.size() - 1);
        const double f = x - double(k);
        out[i] = float((1 - f) * in[k] + f * in[std::min(k + 1, in.size() - 1)]);
    }
    auto loud = [](float v) { return std::abs(v) > 0.01f; };
    const auto first = std::find_if(out.begin(), out.end(), loud);
    const auto last = std::find_if(out.rbegin(), out.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

inline void append(std::vector<float>& track, const std::vector<float>& piece) { track.insert(track.end(), piece.begin(), piece.end()); }
inline void pause(std::vector<float>& track, double seconds) { track.insert(track.end(), std::size_t(seconds * kRate), 0.0f); }

inline bool writeWav(const QString& path, const std::vector<float>& samples)
{
    QByteArray data;
    for (float s : samples) {
        char b[2];
        qToLittleEndian(qint16(std::max(-1.0f, std::min(1.0f, s)) * 32767.0f), b);
        data.append(b, 2);
    }
    auto u32 = [](quint32 x) { char b[4]; qToLittleEndian(x, b); return QByteArray(b, 4); };
    auto u16 = [](quint16 x) { char b[2]; qToLittleEndian(x, b); return QByteArray(b, 2); };
    const QByteArray head = QByteArray("RIFF") + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                            u32(kRate) + u32(kRate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head + data) == head.size() + data.size();
}

// A take at `movie` with `call` on its call track; `withCall` false writes only the microphone.
inline bool write(const QString& movie, const std::vector<float>& call, bool withCall = true)
{
    const QString wav = movie + QStringLiteral(".call.wav");
    if (!writeWav(wav, call))
        return false;
    QStringList args{"-v", "error", "-y", "-i", wav, "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono"};
    if (withCall)
        args << "-filter_complex" << "[0]aresample=48000,pan=stereo|c0=c0|c1=c0[call]" << "-map" << "[call]" << "-map" << "1"
             << "-shortest";
    else
        args << "-map" << "1" << "-t" << QString::number(double(call.size()) / kRate);
    args << "-c:a" << "aac" << movie;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    const bool ok = p.waitForFinished(60000) && p.exitCode() == 0;
    QFile::remove(wav);
    return ok;
}

} // namespace TakeMovies
