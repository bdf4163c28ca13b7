#pragma once
#include <QString>
#include <cstdint>

// Writes a Whisper model in whisper.cpp's ggml file layout with random weights and the real GPT-2 vocabulary
// (read from llama.cpp's vocabulary-only GGUF file), so loading, language detection, decoding, segments, token
// times and probabilities all run for real. The text it produces is noise.
namespace WhisperTestModel {

struct Shape {
    int audioState = 64;
    int audioHeads = 1;
    int audioLayers = 1;
    int textState = 64;
    int textHeads = 1;
    int textLayers = 1;
    bool multilingual = true;
    bool f16 = true;
    bool withTensors = true; // false: a header-only file that whisper.cpp loads as an empty test model
    uint32_t seed = 7;
};

// The shape of the real "tiny" model (77.7 MB written, the real encoder's cost).
inline Shape tiny() { return Shape{384, 6, 4, 384, 6, 4, true, true, true, 7}; }
// One layer, 64 wide: about 8 MB, quick to write and to run.
inline Shape micro() { return Shape{}; }

// The GPT-2 vocabulary file, or empty when the runtime sources are not unpacked.
QString vocabularyFile();
// The whisper.cpp tree's 11 s speech sample (16 kHz mono WAV), or empty.
QString jfkWav();

// Writes the model; false (with a message on standard error) when the vocabulary can't be read or the file can't
// be written.
bool write(const QString& path, const Shape& shape);

} // namespace WhisperTestModel
