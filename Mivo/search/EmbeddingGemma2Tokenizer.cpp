/*
 * Turns text into token ids by byte-pair merging, with tables scanned from the JSON bytes of a
 * tokenizer file. Construction reads the vocabulary and the merge list, then rewrites each merge
 * as a pair of ids with its rank and resulting id, so that encoding compares integers instead of
 * strings. Encoding maps each character to an id, or to one id for each of its UTF-8 bytes, and a
 * heap then joins neighbours in rank order until no listed pair is left. The tables are filled in
 * the constructor and only read afterwards.
 */
#include "search/EmbeddingGemma2Tokenizer.h"

#include "base/MivoError.h"
#include "search/SearchError.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

// --- MergeHeap -----------------------------------------------------------------------------------------------

void MergeHeap::push(const Entry& entry)
{
    entries.push_back(entry);
    // The entries form a binary heap in an array: the parent of index i is (i - 1) / 2, so 5 and 6
    // both hang under 2. The new entry rises until its parent no longer comes after it.
    size_t i = entries.size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!before(entries[i], entries[parent]))
            break;
        std::swap(entries[i], entries[parent]);
        i = parent;
    }
}

std::optional<MergeHeap::Entry> MergeHeap::pop()
{
    if (entries.empty())
        return std::nullopt;
    const Entry top = entries.front();
    // The last entry takes the root's place and sinks below whichever child comes first. With a
    // single entry this is a self-assignment, and the heap is empty after the removal.
    entries.front() = entries.back();
    entries.pop_back();
    size_t i = 0;
    for (;;) {
        const size_t left = 2 * i + 1;
        const size_t right = left + 1;
        size_t first = i;
        if (left < entries.size() && before(entries[left], entries[first]))
            first = left;
        if (right < entries.size() && before(entries[right], entries[first]))
            first = right;
        if (first == i)
            break;
        std::swap(entries[i], entries[first]);
        i = first;
    }
    return top;
}

// --- TokenizerJSONReader -------------------------------------------------------------------------------------

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends one code point as one to four UTF-8 bytes. U+2581 takes the three-byte branch and gives
// E2 96 81.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

bool TokenizerJSONReader::skipSpace()
{
    while (offset < bytes.size() && isSpace(bytes[offset]))
        ++offset;
    // True when a byte is left to read; callers rely on this before they look at bytes[offset].
    return offset < bytes.size();
}

// Finds the next quoted key that is followed by a colon and leaves the offset just behind that
// colon. The same text as a plain value has no colon after it and is passed over. After a failure
// the offset may have moved.
bool TokenizerJSONReader::seek(const std::string& key)
{
    const QByteArray pattern = QByteArray("\"") + QByteArray::fromStdString(key) + QByteArray("\"");
    qsizetype from = offset;
    for (;;) {
        const qsizetype found = bytes.indexOf(pattern, from);
        if (found < 0)
            return false;
        offset = found + pattern.size();
        skipSpace();
        if (offset < bytes.size() && bytes[offset] == ':') {
            ++offset;
            return true;
        }
        from = offset; // behind the match and its white space
    }
}

// Needs the offset on the opening quote and leaves it behind the closing one. A missing quote, a
// cut-off escape or a bad hex digit gives none.
std::optional<std::string> TokenizerJSONReader::string()
{
    if (offset >= bytes.size() || bytes[offset] != '"')
        return std::nullopt;
    ++offset;
    std::string out;
    uint32_t high = 0; // a held high surrogate; 0: none
    while (offset < bytes.size()) {
        const char c = bytes[offset++];
        if (c == '"')
            return out; // a held high surrogate is dropped
        if (c != '\\') {
            out += c;
            continue;
        }
        if (offset >= bytes.size())
            return std::nullopt;
        const char escaped = bytes[offset++];
        switch (escaped) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (offset + 4 > bytes.size())
                return std::nullopt;
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                const char h = bytes[offset + i];
                uint32_t digit;
                if (h >= '0' && h <= '9')
                    digit = uint32_t(h - '0');
                else if (h >= 'a' && h <= 'f')
                    digit = uint32_t(h - 'a' + 10);
                else if (h >= 'A' && h <= 'F')
                    digit = uint32_t(h - 'A' + 10);
                else
                    return std::nullopt;
                value = value * 16 + digit;
            }
            offset += 4;
            if (value >= 0xD800 && value <= 0xDBFF) {
                high = value; // a second high surrogate replaces the first
            } else if (value >= 0xDC00 && value <= 0xDFFF) {
                if (high == 0)
                    return std::nullopt;
                // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 =
                // 0x1F600.
                appendUtf8(out, 0x10000 + (high - 0xD800) * 1024 + (value - 0xDC00));
                high = 0;
            } else {
                high = 0;
                appendUtf8(out, value);
            }
            break;
        }
        default: out += escaped; break;
        }
    }
    return std::nullopt;
}

// Reads an unsigned run of digits; a sign or any other first character gives none.
std::optional<int64_t> TokenizerJSONReader::integer()
{
    int64_t value = 0;
    bool any = false;
    while (offset < bytes.size() && bytes[offset] >= '0' && bytes[offset] <= '9') {
        const int digit = bytes[offset] - '0';
        // Tested before multiplying, because signed overflow is undefined. A value of
        // 922337203685477580 still accepts the digit 7, which reaches the 64-bit maximum, but not
        // 8.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return std::nullopt; // a digit run too long for 64 bits
        value = value * 10 + digit;
        any = true;
        ++offset;
    }
    if (!any)
        return std::nullopt;
    return value;
}

std::optional<TokenizerJSONReader::Tables> TokenizerJSONReader::vocabAndMerges()
{
    Tables tables;
    if (!seek("model"))
        return std::nullopt;
    // Remembered so that both searches start behind the model key, whichever of the two tables
    // comes first.
    const qsizetype model = offset;
    if (!seek("vocab") || !skipSpace() || bytes[offset] != '{')
        return std::nullopt;
    ++offset;
    tables.vocab.reserve(262144);
    bool comma = false;
    while (skipSpace()) {
        if (bytes[offset] == ',') {
            if (comma)
                return std::nullopt; // two commas in a row
            comma = true;
            ++offset;
            continue;
        }
        if (bytes[offset] == '}') {
            ++offset;
            break;
        }
        comma = false;
        auto token = string();
        if (!token || !skipSpace() || bytes[offset] != ':')
            return std::nullopt;
        ++offset;
        // The result can be ignored here, since integer() checks the bounds itself.
        skipSpace();
        const auto id = integer();
        if (!id || *id > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        tables.vocab.emplace_back(std::move(*token), int32_t(*id));
    }
    offset = model;
    if (!seek("merges") || !skipSpace() || bytes[offset] != '[')
        return std::nullopt;
    ++offset;
    tables.merges.reserve(600000);
    for (;;) {
        if (!skipSpace())
            return tables;
        if (bytes[offset] == ',') {
            ++offset;
            continue;
        }
        if (bytes[offset] == ']') {
            ++offset;
            return tables;
        }
        if (bytes[offset] != '[')
            return std::nullopt;
        ++offset;
        skipSpace();
        auto left = string();
        if (!left || !skipSpace() || bytes[offset] != ',')
            return std::nullopt;
        ++offset;
        skipSpace();
        auto right = string();
        if (!right || !skipSpace() || bytes[offset] != ']')
            return std::nullopt;
        ++offset;
        // The order of this list matters: a pair's index becomes its merge rank.
        tables.merges.emplace_back(std::move(*left), std::move(*right));
    }
}

// --- EmbeddingGemma2Tokenizer --------------------------------------------------------------------------------

EmbeddingGemma2Tokenizer EmbeddingGemma2Tokenizer::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MivoError(QStringLiteral("%1 could not be read.").arg(QFileInfo(path).fileName()));
    return EmbeddingGemma2Tokenizer(file.readAll());
}

EmbeddingGemma2Tokenizer::EmbeddingGemma2Tokenizer(const QByteArray& data)
{
    TokenizerJSONReader reader(data);
    auto tables = reader.vocabAndMerges();
    if (!tables)
        throw EmbeddingGemma2Error::invalidAsset(QStringLiteral("tokenizer.json is not a Gemma BPE tokenizer"));
    vocab.reserve(tables->vocab.size());
    // If a token is listed twice, the later id wins.
    for (auto& [token, id] : tables->vocab)
        vocab[token] = id;
    const auto bos = vocab.find("<bos>");
    const auto eos = vocab.find("<eos>");
    const auto pad = vocab.find("<pad>");
    if (bos == vocab.end() || eos == vocab.end() || pad == vocab.end())
        throw EmbeddingGemma2Error::invalidAsset(QStringLiteral("tokenizer.json has no <bos>, <eos> or <pad>"));
    bosId = bos->second;
    eosId = eos->second;
    padId = pad->second;
    merges.reserve(tables->merges.size());
    for (size_t i = 0; i < tables->merges.size(); ++i) {
        const auto& [left, right] = tables->merges[i];
        const auto l = vocab.find(left);
        const auto r = vocab.find(right);
        const auto joined = vocab.find(left + right);
        // A merge needs ids for both halves and for the joined text, otherwise it is skipped. The
        // rank stays the index in the full list, so gaps do not disturb the order.
        if (l == vocab.end() || r == vocab.end() || joined == vocab.end())
            continue;
        merges[key(l->second, r->second)] = Merge{int32_t(i), joined->second};
    }
    const auto unk = vocab.find("<unk>");
    // Settled before the byte table below, which falls back on it.
    unkId = unk != vocab.end() ? unk->second : 3;
    for (int b = 0; b < 256; ++b) {
        char name[8];
        // Byte 10 is looked up as <0x0A>. The name takes six characters and a terminator, which
        // fits the buffer.
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        const auto found = vocab.find(name);
        byteIds[size_t(b)] = found != vocab.end() ? found->second : unkId;
    }
}

std::vector<int32_t> EmbeddingGemma2Tokenizer::tokenize(const QString& text) const
{
    if (text.isEmpty())
        return {};
    const auto space = vocab.find("\xE2\x96\x81"); // U+2581
    const int32_t spaceId = space != vocab.end() ? space->second : unkId;
    std::vector<int32_t> ids;
    ids.reserve(size_t(text.size()));
    std::string bytes;
    // Walks whole code points, so a character stored as two UTF-16 units is looked up once.
    for (const char32_t code : text.toUcs4()) {
        if (code == U' ') {
            ids.push_back(spaceId);
            continue;
        }
        bytes.clear();
        appendUtf8(bytes, uint32_t(code));
        const auto found = vocab.find(bytes);
        if (found != vocab.end()) {
            ids.push_back(found->second);
        } else {
            for (const char b : bytes)
                ids.push_back(byteIds[uint8_t(b)]);
        }
    }
    return merge(std::move(ids));
}

// Joins pairs in rank order, the leftmost first among equals. Positions form a linked list in
// which n marks the end and -1 the start; a merge keeps the left position and unlinks the right
// one, so no token has to be shifted.
std::vector<int32_t> EmbeddingGemma2Tokenizer::merge(std::vector<int32_t> ids) const
{
    const int32_t n = int32_t(ids.size());
    if (n < 2)
        return ids;
    std::vector<int32_t> next(static_cast<size_t>(n));
    std::vector<int32_t> prev(static_cast<size_t>(n));
    std::vector<bool> alive(static_cast<size_t>(n), true);
    for (int32_t i = 0; i < n; ++i) {
        next[size_t(i)] = i + 1;
        prev[size_t(i)] = i - 1;
    }
    MergeHeap heap;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const auto found = merges.find(key(ids[size_t(i)], ids[size_t(i + 1)]));
        if (found != merges.end())
            heap.push({found->second.rank, i, ids[size_t(i)], ids[size_t(i + 1)]});
    }
    while (auto entry = heap.pop()) {
        const int32_t p = entry->position;
        // Entries are not removed from the heap when a neighbour changes, so outdated ones are
        // dropped here. With a b c, where (b, c) ranks before (a, b), b becomes bc first; the
        // waiting (a, b) then finds bc on its right and is skipped. The alive test is needed
        // because an unlinked position keeps its old id and link.
        if (!alive[size_t(p)] || next[size_t(p)] >= n || ids[size_t(p)] != entry->left
            || ids[size_t(next[size_t(p)])] != entry->right)
            continue;
        const int32_t r = next[size_t(p)];
        // The lookup cannot miss, since only pairs found in the table are pushed.
        ids[size_t(p)] = merges.at(key(entry->left, entry->right)).id;
        alive[size_t(r)] = false;
        next[size_t(p)] = next[size_t(r)];
        if (next[size_t(p)] < n)
            prev[size_t(next[size_t(p)])] = p;
        // The new token has new neighbours on both sides, so each of the two pairs may now be a
        // candidate.
        if (prev[size_t(p)] >= 0) {
            const int32_t q = prev[size_t(p)];
            const auto found = merges.find(key(ids[size_t(q)], ids[size_t(p)]));
            if (found != merges.end())
                heap.push({found->second.rank, q, ids[size_t(q)], ids[size_t(p)]});
        }
        if (next[size_t(p)] < n) {
            const int32_t s = next[size_t(p)];
            const auto found = merges.find(key(ids[size_t(p)], ids[size_t(s)]));
            if (found != merges.end())
                heap.push({found->second.rank, p, ids[size_t(p)], ids[size_t(s)]});
        }
    }
    std::vector<int32_t> out;
    // Position 0 is never the right half of a pair, so it survives and the walk can start there.
    for (int32_t i = 0; i < n; i = next[size_t(i)])
        out.push_back(ids[size_t(i)]);
    return out;
}

std::vector<int32_t> EmbeddingGemma2Tokenizer::encode(const QString& text, int maximum) const
{
    std::vector<int32_t> ids{bosId};
    const std::vector<int32_t> content = tokenize(text);
    // Cut after merging, so the limit does not change how the kept tokens were formed. A maximum
    // of 512 keeps up to 510; below 2 the subtraction is held at zero and both markers are still
    // returned.
    const size_t keep = std::min(content.size(), size_t(std::max(maximum - 2, 0)));
    ids.insert(ids.end(), content.begin(), content.begin() + qsizetype(keep));
    ids.push_back(eosId);
    return ids;
}
