#pragma once
// Generated random-weight GGUF chat models for the tests and the bench: a real vocabulary and chat template
// (copied from a vocabulary-only GGUF of the runtime's source tree) on a small Qwen2-shaped network.
//
// Thread rule: any thread; each call writes its own file.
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

} // namespace LlamaTestModel
