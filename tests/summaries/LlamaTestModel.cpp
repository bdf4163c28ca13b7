#include "LlamaTestModel.h"

#include "support/GgufTestModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gguf.h>

#include <string>

#ifndef MIVO_SOURCE_DIR_FOR_TESTS
#error "MIVO_SOURCE_DIR_FOR_TESTS must name the source tree"
#endif

namespace LlamaTestModel {
namespace {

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

QString installInHub(const QString& hubCache, const QByteArray& bytes, const QString& owner)
{
    // The loopback hub's commit, so a hub-cache snapshot and a download name the same revision.
    static const QString commit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    const QString repo = hubCache + QStringLiteral("/models--") + owner + QStringLiteral("--Qwen3.5-4B-GGUF");
    QDir().mkpath(repo + QStringLiteral("/snapshots/") + commit);
    QDir().mkpath(repo + QStringLiteral("/refs"));
    QFile ref(repo + QStringLiteral("/refs/main"));
    if (!ref.open(QIODevice::WriteOnly) || ref.write(commit.toLatin1()) != commit.size())
        return {};
    const QString file = repo + QStringLiteral("/snapshots/") + commit + QStringLiteral("/model.gguf");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return file;
}

QByteArray replyGrammar(const QString& system, const QString& user)
{
    // Seven words at least in a key point: shorter ones are dropped as filler by the merge. The keys the decoder
    // reads as empty when missing (asks, decisions) are left out, to keep the replies short.
    static const QByteArray summary = R"(root ::= "{\"overview\":" sentence ",\"keyPoints\":[" point "," point "],\"actionItems\":[{\"task\":" sentence ",\"owner\":" owner "}],\"nextStep\":" sentence "}"
sentence ::= "\"" word (" " word){2,3} "\""
point ::= "\"" word (" " word){6} "\""
owner ::= "\"You\"" | "\"\""
word ::= [a-z]{2,6}
)";
    static const QByteArray topic = R"(root ::= [a-z]{3,10} (" " [a-z]{3,10})?
)";
    if (system.startsWith(QLatin1String("You name meetings")))
        return topic;
    if (user.contains(QLatin1String("JSON")))
        return summary;
    return {};
}

bool write(const QString& path, const Shape& shape)
{
    gguf_context* meta = GgufTestModel::metadataFrom(vocabularyFile());
    if (!meta)
        return false;
    gguf_set_val_u32(meta, "qwen2.block_count", uint32_t(shape.layers));
    gguf_set_val_u32(meta, "qwen2.embedding_length", uint32_t(shape.width));
    gguf_set_val_u32(meta, "qwen2.feed_forward_length", uint32_t(shape.feedForward));
    gguf_set_val_u32(meta, "qwen2.attention.head_count", uint32_t(shape.heads));
    gguf_set_val_u32(meta, "qwen2.attention.head_count_kv", uint32_t(shape.kvHeads));
    gguf_set_val_u32(meta, "qwen2.context_length", uint32_t(shape.context));
    gguf_set_val_str(meta, "general.name", "Mivo test model");
    const int64_t templateKey = gguf_find_key(meta, "tokenizer.chat_template");
    const std::string chatTemplate = templateKey >= 0 ? gguf_get_val_str(meta, templateKey) : "";

    const auto restoreTemplate = [&chatTemplate](const QString& saved) {
        return chatTemplate.empty() || addChatTemplate(saved, chatTemplate);
    };
    return GgufTestModel::write(meta, {1234, 0.02f}, path, shape.type, restoreTemplate);
}

} // namespace LlamaTestModel
