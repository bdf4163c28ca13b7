#pragma once
// The embedding model's own tokenizer: byte-pair encoding over a 262,144-token vocabulary with byte fallback, in
// which a space is written U+2581. It reads the vocabulary and the merge list out of the model's "tokenizer.json"
// with a small scanner of its own (no general JSON tree: the file is tens of megabytes) and applies no normaliser,
// no pre-tokeniser and no special-token matching.
//
// Usage:
//     EmbeddingGemma2Tokenizer tokenizer(EmbeddingGemma2Tokenizer::fromFile(path));   // throws
//     std::vector<int32_t> ids = tokenizer.encode(text, 512);   // <bos>, at most 510 tokens, <eos>
//
// Thread rule: a built tokenizer is immutable and may be used from any thread.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A priority queue of candidate merges: lower rank first, then the leftmost position.
class MergeHeap {
public:
    struct Entry {
        int32_t rank;
        int32_t position;
        int32_t left;
        int32_t right;
    };
    void push(const Entry& entry);
    std::optional<Entry> pop();
    [[nodiscard]] bool empty() const { return entries.empty(); }
    std::vector<Entry> entries;

private:
    static bool before(const Entry& a, const Entry& b)
    {
        return a.rank < b.rank || (a.rank == b.rank && a.position < b.position);
    }
};

// A scanner over the bytes of tokenizer.json that finds keys by searching and ignores nesting.
struct TokenizerJSONReader {
    const QByteArray& bytes;
    qsizetype offset = 0;

    explicit TokenizerJSONReader(const QByteArray& data) : bytes(data) {}
    bool seek(const std::string& key);
    bool skipSpace();
    std::optional<std::string> string();
    std::optional<int64_t> integer();
    struct Tables {
        std::vector<std::pair<std::string, int32_t>> vocab;
        std::vector<std::pair<std::string, std::string>> merges;
    };
    std::optional<Tables> vocabAndMerges();
};

class EmbeddingGemma2Tokenizer {
public:
    // Throws EmbeddingGemma2Error "tokenizer.json is not a Gemma BPE tokenizer" or "tokenizer.json has no <bos>,
    // <eos> or <pad>"; a file error as MivoError.
    static EmbeddingGemma2Tokenizer fromFile(const QString& tokenizerJsonPath);
    explicit EmbeddingGemma2Tokenizer(const QByteArray& data);

    // <bos>, the first max(maximum − 2, 0) tokens of the text, <eos>. Never padded.
    [[nodiscard]] std::vector<int32_t> encode(const QString& text, int maximum) const;
    // The text's tokens without markers.
    [[nodiscard]] std::vector<int32_t> tokenize(const QString& text) const;

    int32_t bosId = 0;
    int32_t eosId = 0;
    int32_t padId = 0;
    int32_t unkId = 3;
    std::unordered_map<std::string, int32_t> vocab;
    struct Merge {
        int32_t rank;
        int32_t id;
    };
    std::unordered_map<uint64_t, Merge> merges;
    std::array<int32_t, 256> byteIds{};

private:
    [[nodiscard]] std::vector<int32_t> merge(std::vector<int32_t> ids) const;
    [[nodiscard]] static uint64_t key(int32_t left, int32_t right)
    {
        return (uint64_t(uint32_t(left)) << 32) | uint64_t(uint32_t(right));
    }
};
