#pragma once
// Generated random-weight GGUF chat models for the tests and the bench: a real vocabulary and chat template
// (copied from a vocabulary-only GGUF of the runtime's source tree) on a small Qwen2-shaped network.
//
// Thread rule: any thread; each call writes its own file.
#include <QByteArray>
#include <QString>

namespace LlamaTestModel {

struct Shape {
    int layers = 2;
    int width = 64;
    int feedForward = 128;
    int heads = 4;
    int kvHeads = 2;
    int context = 16384;
    // "f32", "q8_0" or "q4_k_m"
    const char* type = "f32";
};

// The vocabulary file the models are made from (Qwen2's, with its ChatML template).
[[nodiscard]] QString vocabularyFile();
// Writes a model of `shape` to `path`; false when the vocabulary file is missing or writing failed.
bool write(const QString& path, const Shape& shape = {});
// Qwen2.5-0.5B's shape (24 layers, 896 wide, 4864 feed-forward, 14 heads, 2 key-value heads).
[[nodiscard]] Shape halfBillion();

// Puts `bytes` as `model.gguf` into the hub cache `hubCache` as the snapshot of revision "main" of
// `owner`/Qwen3.5-4B-GGUF (the name the engine looks for); the file's path, empty when it could not be written.
QString installInHub(const QString& hubCache, const QByteArray& bytes, const QString& owner = QStringLiteral("test"));

// The grammar that holds a generated model's reply to the shape the summary pipeline asks for (the engine's
// `replyGrammar`): a summary's JSON object for a prompt that asks for JSON, one to two lower-case words for the
// meeting's topic, empty (free text) for anything else. Every reply it allows is at most about 300 tokens, well
// inside the pipeline's reply limit, so a generated reply always ends by itself.
[[nodiscard]] QByteArray replyGrammar(const QString& system, const QString& user);

} // namespace LlamaTestModel
