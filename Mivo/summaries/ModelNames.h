#pragma once
// The names the model lists show for the summary and speech-to-text models, from what is on disk.
//
// Thread rule: any thread (file checks only).
#include <QString>

namespace ModelNames {
// A readable name for a model identifier or folder name found on disk.
[[nodiscard]] QString readable(const QString& identifier);
// "Qwen 3.5 4B by Alibaba", or the name of another model already on this computer.
[[nodiscard]] QString summaries();
// "Whisper large-v3 turbo by OpenAI", or the name of another installed variant.
[[nodiscard]] QString whisper();
} // namespace ModelNames
