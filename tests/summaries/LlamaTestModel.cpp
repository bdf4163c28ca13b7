#include "LlamaTestModel.h"

#include "summaries/LlamaModel.h"

#include <QFile>
#include <QFileInfo>
#include <gguf.h>
#include <llama.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef MIVO_SOURCE_DIR_FOR_TESTS
#error "MIVO_SOURCE_DIR_FOR_TESTS must name the source tree"
#endif

namespace LlamaTestModel {
namespace {

void fillRandom(ggml_tensor* tensor, void* userdata)
{
    size_t seed = *static_cast<const size_t*>(userdata) ^ std::hash<std::string>{}(tensor->name);
    std::mt19937 gen{uint32_t(seed)};
    std::normal_distribution<float> dis(0.0f, 0.02f);
    const int64_t n = ggml_nelements(tensor);
    std::vector<float> values(static_cast<size_t>(n));
    const bool norm = std::strstr(tensor->name, "norm") != nullptr;
    for (float& v : values)
        v = norm ? 1.0f : dis(gen);
    ggml_backend_tensor_set(tensor, values.data(), 0, ggml_nbytes(tensor));
}

// The runtime's model saver writes no chat template. Puts `chatTemplate` back into the saved file: its header is
// rewritten with the key added and the tensor data copied after it unchanged (tensor offsets count from the start
// of the data, so they stay true).
bool addChatTemplate(const QString& path, const std::string& chatTemplate)
{
    gguf_init_params params{true, nullptr};
    gguf_context* saved = gguf_init_from_file(path.toLocal8Bit().constData(), params);
    if (!saved)
        return false;
    const size_t dataOffset = gguf_get_data_offset(saved);
    gguf_set_val_str(saved, "tokenizer.chat_template", chatTemplate.c_str());
    QByteArray header(qsizetype(gguf_get_meta_size(saved)), Qt::Uninitialized);
    gguf_get_meta_data(saved, header.data());
    gguf_free(saved);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(dataOffset)))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(header) == header.size() && file.write(data) == data.size();
}

} // namespace

QString vocabularyFile()
{
    return QStringLiteral(MIVO_SOURCE_DIR_FOR_TESTS "/node_modules/.mivo/llama.cpp/models/ggml-vocab-qwen2.gguf");
}

Shape halfBillion()
{
    Shape s;
    s.layers = 24;
    s.width = 896;
    s.feedForward = 4864;
    s.heads = 14;
    s.kvHeads = 2;
    s.context = 32768;
    s.type = "q4_k_m";
    return s;
}

bool write(const QString& path, const Shape& shape)
{
    LlamaModel::initialiseRuntime();
    gguf_init_params params{true, nullptr};
    gguf_context* vocab = gguf_init_from_file(vocabularyFile().toLocal8Bit().constData(), params);
    if (!vocab)
        return false;
    gguf_context* meta = gguf_init_empty();
    gguf_set_kv(meta, vocab);
    gguf_free(vocab);
    gguf_set_val_u32(meta, "qwen2.block_count", uint32_t(shape.layers));
    gguf_set_val_u32(meta, "qwen2.embedding_length", uint32_t(shape.width));
    gguf_set_val_u32(meta, "qwen2.feed_forward_length", uint32_t(shape.feedForward));
    gguf_set_val_u32(meta, "qwen2.attention.head_count", uint32_t(shape.heads));
    gguf_set_val_u32(meta, "qwen2.attention.head_count_kv", uint32_t(shape.kvHeads));
    gguf_set_val_u32(meta, "qwen2.context_length", uint32_t(shape.context));
    gguf_set_val_str(meta, "general.name", "Mivo test model");
    const int64_t templateKey = gguf_find_key(meta, "tokenizer.chat_template");
    const std::string chatTemplate = templateKey >= 0 ? gguf_get_val_str(meta, templateKey) : "";

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    size_t seed = 1234;
    llama_model* model = llama_model_init_from_user(meta, fillRandom, &seed, modelParams);
    gguf_free(meta);
    if (!model)
        return false;
    const bool quantise = std::strcmp(shape.type, "f32") != 0;
    const QString plain = quantise ? path + QStringLiteral(".f32") : path;
    llama_model_save_to_file(model, plain.toLocal8Bit().constData());
    llama_model_free(model);
    if (!chatTemplate.empty() && !addChatTemplate(plain, chatTemplate))
        return false;
    if (quantise) {
        llama_model_quantize_params q = llama_model_quantize_default_params();
        q.ftype = std::strcmp(shape.type, "q8_0") == 0 ? LLAMA_FTYPE_MOSTLY_Q8_0 : LLAMA_FTYPE_MOSTLY_Q4_K_M;
        q.nthread = 4;
        const uint32_t status = llama_model_quantize(plain.toLocal8Bit().constData(), path.toLocal8Bit().constData(), &q);
        QFile::remove(plain);
        if (status != 0)
            return false;
    }
    return QFileInfo(path).size() > 0;
}

} // namespace LlamaTestModel
