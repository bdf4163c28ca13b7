#pragma once
// A generated random-weight embedding model of the search model's family for the tests and the bench: the real
// vocabulary (from the runtime source tree's vocabulary-only GGUF) on a small network of the family's shape with
// mean pooling and 768-value vectors, and the matching tokenizer.json. Tokenising, batching, pooling and
// normalising all run for real; the vectors mean nothing.
//
// Thread rule: any thread; each call writes its own files.
#include <QString>

namespace EmbeddingTestModel {

struct Shape {
    // Every sixth layer attends to the whole text, the others to a window (the family's pattern, which the
    // runtime's saver does not keep, so six layers are the fewest that use both).
    int layers = 6;
    int feedForward = 256;
    int heads = 3;
    int headWidth = 256;
    const char* type = "q8_0"; // "f32" or "q8_0"
};
// The real model's shape (24 layers, 1152 feed-forward, 3 heads of 256), for the bench.
[[nodiscard]] Shape fullSize();

[[nodiscard]] QString vocabularyFile();
// Writes tokenizer.json for the vocabulary; false when the vocabulary file is missing.
bool writeTokenizer(const QString& path);
// Writes the model file and tokenizer.json into `folder` under the store's file names.
bool write(const QString& folder, const Shape& shape = {});

} // namespace EmbeddingTestModel
