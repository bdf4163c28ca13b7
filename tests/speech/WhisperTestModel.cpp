/*
 * Builds a small speech model file from nothing but a shape, a seed and a vocabulary, so tests
 * need no trained weights. write() first gets the token bytes through readVocabulary(), then
 * streams the header, mel filter bank, vocabulary and tensors in one pass. The layout has no
 * index, so a reader takes the fields by position and the order of the writes is the format. One
 * random generator runs through the tensors, which makes their order part of the result for a
 * given seed.
 */
#include "WhisperTestModel.h"

#include <ggml.h>
#include <gguf.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifndef MIVO_SOURCE_DIR_FOR_TESTS
#define MIVO_SOURCE_DIR_FOR_TESTS ""
#endif

namespace WhisperTestModel {
namespace {

QString sourceRoot()
{
    // The environment wins over the path built in, so a run can point at another source tree
    // without a rebuild.
    const QString env = qEnvironmentVariable("MIVO_SOURCE_DIR");
    if (!env.isEmpty())
        return env;
    // The build names the source tree; __FILE__ may be relative (a compiler cache rewrites paths).
    return QStringLiteral(MIVO_SOURCE_DIR_FOR_TESTS);
}

// GPT-2 stores bytes as printable code points; this is the inverse of its byte-to-unicode table.
std::vector<int> unicodeToByte()
{
    // 512 entries cover the codes in use: 188 bytes stand for themselves and the other 68 get 256
    // to 323. Codes left at -1 have no byte.
    std::vector<int> map(512, -1);
    std::vector<int> bytes;
    for (int b = '!'; b <= '~'; ++b)
        bytes.push_back(b);
    for (int b = 0xA1; b <= 0xAC; ++b)
        bytes.push_back(b);
    for (int b = 0xAE; b <= 0xFF; ++b)
        bytes.push_back(b);
    std::vector<int> codes = bytes;
    int extra = 0;
    // The bytes left out above take codes from 256 up in rising order. Bytes 0 to 31 get 256 to
    // 287, so the space, byte 32, becomes 288 (U+0120).
    for (int b = 0; b < 256; ++b) {
        if (std::find(bytes.begin(), bytes.end(), b) == bytes.end()) {
            bytes.push_back(b);
            codes.push_back(256 + extra++);
        }
    }
    for (size_t i = 0; i < bytes.size(); ++i)
        map[size_t(codes[i])] = bytes[i];
    return map;
}

// Appends to `words`, so the caller passes it empty. Succeeds only with exactly 50257 tokens, as a
// token's position is its id.
bool readVocabulary(std::vector<std::string>& words)
{
    const QString path = vocabularyFile();
    if (path.isEmpty())
        return false;
    // The first field is no_alloc: only the metadata is read, with no memory taken for tensor
    // data.
    gguf_init_params params{true, nullptr};
    gguf_context* ctx = gguf_init_from_file(path.toLocal8Bit().constData(), params);
    if (!ctx)
        return false;
    const int64_t key = gguf_find_key(ctx, "tokenizer.ggml.tokens");
    if (key < 0) {
        gguf_free(ctx);
        return false;
    }
    const std::vector<int> back = unicodeToByte();
    const size_t n = std::min<size_t>(gguf_get_arr_n(ctx, key), 50257);
    for (size_t i = 0; i < n; ++i) {
        const QString token = QString::fromUtf8(gguf_get_arr_str(ctx, key, i));
        std::string bytes;
        // Each code point gives one raw byte, so a word may hold part of a UTF-8 sequence. A code
        // point outside the table becomes '?'.
        for (char32_t c : token.toStdU32String())
            bytes.push_back(c < back.size() && back[c] >= 0 ? char(back[c]) : '?');
        words.push_back(bytes);
    }
    gguf_free(ctx);
    return words.size() == 50257;
}

// Returns nMel rows of nFft weights, one triangle per row. nFft counts frequency bins, not
// samples: 201 bins over 0 to 8000 Hz lie 40 Hz apart, so bin 25 is 1000 Hz.
std::vector<float> melFilters(int nMel, int nFft)
{
    const double rate = 16000;
    // Linear below 1000 Hz and logarithmic above; both pieces give 15 mel at 1000 Hz, so the scale
    // has no jump.
    auto hzToMel = [](double f) { return f < 1000 ? 3.0 * f / 200.0 : 15.0 + 27.0 * std::log(f / 1000.0) / std::log(6.4); };
    auto melToHz = [](double m) { return m < 15 ? 200.0 * m / 3.0 : 1000.0 * std::exp(std::log(6.4) * (m - 15.0) / 27.0); };
    // Filter m rises from edge m to m + 1 and falls to m + 2, so nMel filters need two extra edges
    // and neighbours overlap.
    std::vector<double> edges(size_t(nMel + 2));
    const double top = hzToMel(rate / 2);
    for (int i = 0; i < nMel + 2; ++i)
        edges[size_t(i)] = melToHz(top * i / (nMel + 1));
    std::vector<float> out(size_t(nMel * nFft), 0.0f);
    for (int m = 0; m < nMel; ++m) {
        const double lo = edges[size_t(m)], mid = edges[size_t(m + 1)], hi = edges[size_t(m + 2)];
        // Scales each triangle to unit area over Hz, so wide high filters don't outweigh narrow
        // low ones.
        const double norm = 2.0 / (hi - lo);
        for (int k = 0; k < nFft; ++k) {
            const double f = rate / 2 * k / (nFft - 1);
            const double w = std::max(0.0, std::min((f - lo) / (mid - lo), (hi - f) / (hi - mid)));
            out[size_t(m * nFft + k)] = float(w * norm);
        }
    }
    return out;
}

// Writes raw values in the host's byte order, without padding. It borrows the file: write() opens
// and closes it, and checks for write errors at the end.
class Writer {
public:
    Writer(FILE* file, const Shape& shape) : m_file(file), m_shape(shape), m_random(shape.seed) {}

    template <typename T> void put(T value) { std::fwrite(&value, sizeof value, 1, m_file); }

    // kind: 0 random weights, 1 ones (norm weights), 2 zeros (biases)
    void tensor(const std::string& name, std::vector<int> dims, bool half, int kind)
    {
        // `half` is only a request; a shape without f16 stores everything as 32-bit floats. The
        // type field below must match the data, since a reader works out the data's size from it.
        half = half && m_shape.f16;
        put<int32_t>(int32_t(dims.size()));
        put<int32_t>(int32_t(name.size()));
        put<int32_t>(half ? 1 : 0);
        size_t count = 1;
        // Dimensions go fastest-varying first, ggml's order: {3, mels, a} is a kernel 3 wide.
        for (int d : dims) {
            put<int32_t>(d);
            count *= size_t(d);
        }
        std::fwrite(name.data(), 1, name.size(), m_file);
        std::normal_distribution<float> normal(0.0f, 0.02f);
        if (half) {
            std::vector<ggml_fp16_t> data(count);
            for (auto& v : data)
                v = ggml_fp32_to_fp16(kind == 0 ? normal(m_random) : kind == 1 ? 1.0f : 0.0f);
            std::fwrite(data.data(), sizeof(ggml_fp16_t), data.size(), m_file);
        } else {
            std::vector<float> data(count);
            for (auto& v : data)
                v = kind == 0 ? normal(m_random) : kind == 1 ? 1.0f : 0.0f;
            std::fwrite(data.data(), sizeof(float), data.size(), m_file);
        }
    }

private:
    FILE* m_file;
    Shape m_shape;
    std::mt19937 m_random;
};

} // namespace

QString vocabularyFile()
{
    const QString path = sourceRoot() + QStringLiteral("/node_modules/.mivo/llama.cpp/models/ggml-vocab-gpt-2.gguf");
    return QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

QString jfkWav()
{
    const QString path = sourceRoot() + QStringLiteral("/node_modules/nodejs-whisper/cpp/whisper.cpp/bindings/go/samples/jfk.wav");
    return QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

bool write(const QString& path, const Shape& s)
{
    std::vector<std::string> words;
    // Read before the output is opened, so a missing vocabulary leaves an existing file at `path`
    // untouched.
    if (!readVocabulary(words)) {
        std::fprintf(stderr, "WhisperTestModel: the GPT-2 vocabulary can't be read\n");
        return false;
    }
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    Writer w(file, s);
    // whisper.cpp tells a multilingual model by this count. It exceeds the 50257 words written
    // below; the remaining ids are special tokens, yet they still need rows in the token
    // embedding.
    const int nVocab = s.multilingual ? 51865 : 51864;
    const int audioCtx = 1500, textCtx = 448, mels = 80;
    w.put<uint32_t>(0x67676d6c);
    for (int v : {nVocab, audioCtx, s.audioState, s.audioHeads, s.audioLayers, textCtx, s.textState, s.textHeads,
                  s.textLayers, mels, s.f16 ? 1 : 0})
        w.put<int32_t>(v);
    const int nFft = 201;
    w.put<int32_t>(mels);
    w.put<int32_t>(nFft);
    const std::vector<float> filters = melFilters(mels, nFft);
    std::fwrite(filters.data(), sizeof(float), filters.size(), file);
    w.put<int32_t>(int32_t(words.size()));
    for (const std::string& word : words) {
        w.put<uint32_t>(uint32_t(word.size()));
        std::fwrite(word.data(), 1, word.size(), file);
    }
    // Without tensors the file ends after the vocabulary.
    if (s.withTensors) {
        const int a = s.audioState, t = s.textState;
        w.tensor("encoder.positional_embedding", {a, audioCtx}, false, 0);
        w.tensor("encoder.conv1.weight", {3, mels, a}, true, 0);
        w.tensor("encoder.conv1.bias", {1, a}, false, 2);
        w.tensor("encoder.conv2.weight", {3, a, a}, true, 0);
        w.tensor("encoder.conv2.bias", {1, a}, false, 2);
        w.tensor("encoder.ln_post.weight", {a}, false, 1);
        w.tensor("encoder.ln_post.bias", {a}, false, 2);
        // Writes one transformer layer of width n; `cross` adds the decoder's second attention,
        // which looks at the encoder's output. The key projection has no bias, unlike query, value
        // and out.
        auto block = [&](const std::string& p, int n, bool cross) {
            w.tensor(p + "mlp_ln.weight", {n}, false, 1);
            w.tensor(p + "mlp_ln.bias", {n}, false, 2);
            w.tensor(p + "mlp.0.weight", {n, 4 * n}, true, 0);
            w.tensor(p + "mlp.0.bias", {4 * n}, false, 2);
            w.tensor(p + "mlp.2.weight", {4 * n, n}, true, 0);
            w.tensor(p + "mlp.2.bias", {n}, false, 2);
            for (const std::string att : cross ? std::vector<std::string>{"attn", "cross_attn"} : std::vector<std::string>{"attn"}) {
                w.tensor(p + att + "_ln.weight", {n}, false, 1);
                w.tensor(p + att + "_ln.bias", {n}, false, 2);
                w.tensor(p + att + ".query.weight", {n, n}, true, 0);
                w.tensor(p + att + ".query.bias", {n}, false, 2);
                w.tensor(p + att + ".key.weight", {n, n}, true, 0);
                w.tensor(p + att + ".value.weight", {n, n}, true, 0);
                w.tensor(p + att + ".value.bias", {n}, false, 2);
                w.tensor(p + att + ".out.weight", {n, n}, true, 0);
                w.tensor(p + att + ".out.bias", {n}, false, 2);
            }
        };
        for (int i = 0; i < s.audioLayers; ++i)
            block("encoder.blocks." + std::to_string(i) + ".", a, false);
        w.tensor("decoder.positional_embedding", {t, textCtx}, false, 0);
        // The largest tensor by far: at width 384 with half floats, 384 * 51865 * 2 bytes is about
        // 39.8 MB.
        w.tensor("decoder.token_embedding.weight", {t, nVocab}, true, 0);
        w.tensor("decoder.ln.weight", {t}, false, 1);
        w.tensor("decoder.ln.bias", {t}, false, 2);
        for (int i = 0; i < s.textLayers; ++i)
            block("decoder.blocks." + std::to_string(i) + ".", t, true);
    }
    const bool ok = std::ferror(file) == 0;
    // fclose comes first so the file is closed even after an earlier error. Its own result counts
    // too, as it flushes the last buffered bytes.
    return std::fclose(file) == 0 && ok;
}

} // namespace WhisperTestModel
