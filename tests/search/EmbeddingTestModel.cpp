/*
 * Builds a folder holding a tokenizer.json and a small GGUF embedding model, both derived from one
 * vocabulary file so that their token ids agree. write() makes the tokenizer first, then copies
 * the vocabulary's metadata, swaps its network keys for those of the requested shape and hands the
 * result to GgufTestModel to be saved. A false return can leave the folder or one of its files
 * behind.
 */
#include "EmbeddingTestModel.h"

#include "search/SearchModelStore.h"
#include "support/GgufTestModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gguf.h>

#include <string>

#ifndef MIVO_SOURCE_DIR_FOR_TESTS
#error "MIVO_SOURCE_DIR_FOR_TESTS must name the source tree"
#endif

namespace EmbeddingTestModel {
namespace {

QByteArray quoted(const std::string& bytes)
{
    QByteArray out("\"");
    for (const char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uint8_t(c) < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(uint8_t(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

} // namespace

Shape fullSize()
{
    // Heads, head width and weight type keep their defaults: 3, 256 and q8_0.
    Shape shape;
    shape.layers = 24;
    shape.feedForward = 1152;
    return shape;
}

QString vocabularyFile()
{
    return QStringLiteral(MIVO_SOURCE_DIR_FOR_TESTS "/node_modules/.mivo/llama.cpp/models/ggml-vocab-gemma-4.gguf");
}

bool writeTokenizer(const QString& path)
{
    // Reads the metadata only, with no tensor data loaded.
    gguf_init_params params{true, nullptr};
    gguf_context* context = gguf_init_from_file(vocabularyFile().toLocal8Bit().constData(), params);
    if (!context)
        return false;
    const int64_t tokensKey = gguf_find_key(context, "tokenizer.ggml.tokens");
    const int64_t mergesKey = gguf_find_key(context, "tokenizer.ggml.merges");
    if (tokensKey < 0 || mergesKey < 0) {
        gguf_free(context);
        return false;
    }
    QByteArray json = R"({"version":"1.0","model":{"type":"BPE","byte_fallback":true,"vocab":{)";
    for (size_t i = 0; i < gguf_get_arr_n(context, tokensKey); ++i) {
        if (i > 0)
            json += ',';
        // A token's position in the array is its id.
        json += quoted(gguf_get_arr_str(context, tokensKey, i)) + ':' + QByteArray::number(qulonglong(i));
    }
    json += R"(},"merges":[)";
    for (size_t i = 0; i < gguf_get_arr_n(context, mergesKey); ++i) {
        const std::string merge = gguf_get_arr_str(context, mergesKey, i);
        // Starting at 1 keeps the left half non-empty even if the merge begins with a space. "a b"
        // splits at 1 into "a" and "b".
        const size_t space = merge.find(' ', 1);
        if (i > 0)
            json += ',';
        json += '[' + quoted(merge.substr(0, space)) + ',' + quoted(merge.substr(space + 1)) + ']';
    }
    json += "]}}";
    gguf_free(context);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
}

bool write(const QString& folder, const Shape& shape)
{
    QDir().mkpath(folder);
    // A missing vocabulary file ends the work here, before any model file is written.
    if (!writeTokenizer(folder + QLatin1Char('/') + SearchModelStore::tokenizerFile))
        return false;
    gguf_context* meta = GgufTestModel::metadataFrom(vocabularyFile());
    if (!meta)
        return false;
    // Drop what belongs to the vocabulary file's own network.
    for (int64_t i = gguf_get_n_kv(meta) - 1; i >= 0; --i) {
        // Removing a key shifts those after it, so going from last to first skips none.
        const std::string key = gguf_get_key(meta, i);
        if (key.rfind("gemma4.", 0) == 0 || key == "tokenizer.chat_template")
            gguf_remove_key(meta, key.c_str());
    }
    const std::string arch = "gemma-embedding";
    gguf_set_val_str(meta, "general.architecture", arch.c_str());
    gguf_set_val_str(meta, "general.name", "Mivo test embedding model");
    const auto u32 = [&](const char* key, uint32_t value) { gguf_set_val_u32(meta, (arch + key).c_str(), value); };
    u32(".block_count", uint32_t(shape.layers));
    u32(".context_length", 2048);
    // Fixed, not taken from the shape; the default 3 heads of 256 add up to it.
    u32(".embedding_length", 768);
    u32(".feed_forward_length", uint32_t(shape.feedForward));
    u32(".attention.head_count", uint32_t(shape.heads));
    u32(".attention.head_count_kv", 1);
    u32(".attention.key_length", uint32_t(shape.headWidth));
    u32(".attention.value_length", uint32_t(shape.headWidth));
    u32(".attention.sliding_window", 512);
    u32(".pooling_type", 1); // mean
    gguf_set_val_f32(meta, (arch + ".attention.layer_norm_rms_epsilon").c_str(), 1e-6f);
    gguf_set_val_f32(meta, (arch + ".rope.freq_base").c_str(), 1000000.0f);

    return GgufTestModel::write(meta, {4321, 0.05f}, folder + QLatin1Char('/') + SearchModelStore::modelFile,
                                shape.type);
}

} // namespace EmbeddingTestModel
