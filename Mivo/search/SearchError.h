#pragma once
// The one error value of the search engine: a full user-facing sentence, shown word for word. It is a MivoError,
// so `friendly` and every caller that shows MivoError messages show it unchanged.
#include "base/MivoError.h"

class EmbeddingGemma2Error : public MivoError {
public:
    // The only case: an asset, a source or the library could not be used.
    static EmbeddingGemma2Error invalidAsset(const QString& message) { return EmbeddingGemma2Error(message); }

private:
    explicit EmbeddingGemma2Error(const QString& message) : MivoError(message) {}
};
