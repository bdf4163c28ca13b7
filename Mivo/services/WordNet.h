#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// English lemmas and word classes from the WordNet dictionary files (Debian's wordnet-base, /usr/share/wordnet):
// the word indexes of nouns, verbs, adjectives and adverbs, and their exception lists of irregular forms. A
// word's lemma follows WordNet's own morphology: an irregular form from the exception lists, else the first of
// its suffix rules that gives a word of the index, trying nouns, then verbs, then adjectives, then adverbs.
//
// The files are read once, on first use, by `shared()`; without them every word is its own lemma and has no
// class (the log says so once).
//
// Thread rule: `shared()` may be called from any thread; the dictionary is read-only once made.
class WordNet {
public:
    enum class Class { noun, verb, adjective, adverb };

    struct Lookup {
        QString lemma;
        std::optional<Class> wordClass; // none: the word is not in the dictionary
    };

    // The dictionary of `folder` (read at once); an unreadable folder gives an empty dictionary.
    explicit WordNet(const QString& folder);
    // The system's dictionary, read on the first call.
    static const WordNet& shared();
    static constexpr const char* systemFolder = "/usr/share/wordnet";

    [[nodiscard]] bool loaded() const { return m_loaded; }
    // The lemma and class of a lower-case word.
    [[nodiscard]] Lookup lookup(const QString& word) const;

private:
    [[nodiscard]] std::optional<QString> lemma(const QString& word, Class wordClass) const;
    QSet<QString> m_index[4];
    QHash<QString, QString> m_exceptions[4];
    bool m_loaded = false;
};
