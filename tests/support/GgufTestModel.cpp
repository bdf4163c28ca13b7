#include "GgufTestModel.h"

#include "summaries/LlamaModel.h"

#include <QFile>
#include <QFileInfo>
#include <gguf.h>
#include <llama.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace GgufTestModel {
namespace {

void fillRandom(ggml_tensor* tensor, void* userdata)
{
    const Weights& weights = *static_cast<const Weights*>(userdata);
    size_t seed = weights.seed ^ std::hash<std::string>{}(tensor->name);
    std::mt19937 gen{uint32_t(seed)};
    std::normal_distribution<float> dis(0.0f, weights.spread);
    std::vector<float> values(static_cast<size_t>(ggml_nelements(tensor)));
    const bool norm = std::strstr(tensor->name, "norm") != nullptr;
    for (float& v : values)
        v = norm ? 1.0f : dis(gen);
    ggml_backend_tensor_set(tensor, values.data(), 0, ggml_nbytes(tensor));
}

} // namespace

gguf_context* metadataFrom(const QString& vocabularyFile)
{
    LlamaModel::initialiseRuntime();
    gguf_init_params params{true, nullptr};
    gguf_context* vocab = gguf_init_from_file(vocabularyFile.toLocal8Bit().constData(), params);
    if (!vocab)
        return nullptr;
    gguf_context* meta = gguf_init_empty();
    gguf_set_kv(meta, vocab);
    gguf_free(vocab);
    return meta;
}

bool write(gguf_context* meta, const Weights& weights, const QString& path, const char* type,
           const std::function<bool(const QString& saved)>& afterSave)
{
    LlamaModel::initialiseRuntime();
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    Weights seeded = weights;
    llama_model* model = llama_model_init_from_user(meta, fillRandom, &seeded, modelParams);
    gguf_free(meta);
    if (!model)
        return false;
    const bool quantise = std::strcmp(type, "f32") != 0;
    const QString plain = quantise ? path + QStringLiteral(".f32") : path;
    llama_model_save_to_file(model, plain.toLocal8Bit().constData());
    llama_model_free(model);
    if (afterSave && !afterSave(plain))
        return false;
    if (quantise) {
        llama_model_quantize_params q = llama_model_quantize_default_params();
        q.ftype = std::strcmp(type, "q8_0") == 0 ? LLAMA_FTYPE_MOSTLY_Q8_0 : LLAMA_FTYPE_MOSTLY_Q4_K_M;
        q.nthread = 4;
        const uint32_t status = llama_model_quantize(plain.toLocal8Bit().constData(), path.toLocal8Bit().constData(), &q);
        QFile::remove(plain);
        if (status != 0)
            return false;
    }
    return QFileInfo(path).size() > 0;
}

} // namespace GgufTestModel
