#pragma once
// The steps the generated random-weight GGUF test models share: the metadata copied from a vocabulary-only GGUF,
// a network built on it with seeded random weights (norm weights 1), saved and optionally quantised.
//
// Thread rule: any thread; each call writes its own file.
#include <QString>

#include <functional>

struct gguf_context;

namespace GgufTestModel {

// A new metadata context holding every key of the GGUF file at `vocabularyFile`; null when it can't be read.
// The caller frees it with gguf_free.
[[nodiscard]] gguf_context* metadataFrom(const QString& vocabularyFile);

struct Weights {
    size_t seed = 0;
    float spread = 0.02f; // standard deviation of the random weights
};

// Builds the network `meta` describes with random `weights` and writes it to `path` as `type` ("f32", "q8_0" or
// "q4_k_m"). `afterSave`, when set, runs on the unquantised file before it is quantised; its false fails the write.
// Frees `meta`. False when the network can't be built or the file can't be written.
bool write(gguf_context* meta, const Weights& weights, const QString& path, const char* type,
           const std::function<bool(const QString& saved)>& afterSave = {});

} // namespace GgufTestModel
