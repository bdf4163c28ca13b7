/*
 * Reduces an English word to its dictionary form and names its word class. The constructor reads
 * an index and an exception list for each of four classes into sets and hashes, and nothing
 * changes them afterwards. `lookup` tries the classes in turn through `lemma`, which asks the
 * exceptions, then the index, then the suffix rules of `byRules`, and the first class with an
 * answer wins.
 */
#include "services/WordNet.h"

#include "base/LogCategories.h"

#include <QDir>
#include <QFile>

namespace {

// The order has to match `WordNet::Class`, whose value is the place in this list and in both
// member arrays.
const char* const parts[4] = {"noun", "verb", "adj", "adv"};

// The suffix rules of each class, in WordNet's order: an ending and what replaces it.
struct Rule { const char* ending; const char* base; };
// Order decides, and a base counts only if the index has it: "boxes" first gives "boxe", which is
// passed over, then "box" by the "xes" rule.
const Rule nounRules[] = {{"s", ""}, {"ses", "s"}, {"xes", "x"}, {"zes", "z"}, {"ches", "ch"}, {"shes", "sh"},
                          {"men", "man"}, {"ies", "y"}};
// With "e" before the bare stem, "hoping" is tried as "hope" before "hop".
const Rule verbRules[] = {{"s", ""}, {"ies", "y"}, {"es", "e"}, {"es", ""}, {"ed", "e"}, {"ed", ""}, {"ing", "e"}, {"ing", ""}};
// Here the bare stem comes first: "nicer" gives "nic", and if the index lacks it, "nice" by the
// third rule.
const Rule adjectiveRules[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

template <std::size_t N>
std::optional<QString> byRules(const QString& word, const Rule (&rules)[N], const QSet<QString>& index)
{
    for (const Rule& r : rules) {
        const QLatin1String ending(r.ending);
        // The word must be longer than the ending, so that a stem is left: "men" itself is not
        // rewritten.
        if (word.size() <= ending.size() || !word.endsWith(ending))
            continue;
        const QString base = word.left(word.size() - ending.size()) + QLatin1String(r.base);
        if (index.contains(base))
            return base;
    }
    return std::nullopt;
}

} // namespace

WordNet::WordNet(const QString& folder)
{
    const QDir dir(folder);
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        QFile index(dir.filePath(QStringLiteral("index.") + QLatin1String(parts[i])));
        if (index.open(QIODevice::ReadOnly)) {
            // One readable index is enough to count as loaded; exception lists alone are not.
            any = true;
            while (!index.atEnd()) {
                const QByteArray line = index.readLine();
                // The licence at the top of each index is indented by two spaces.
                if (line.startsWith("  "))
                    continue;
                const qsizetype space = line.indexOf(' ');
                if (space > 0)
                    m_index[i].insert(QString::fromUtf8(line.left(space)));
            }
        }
        QFile exceptions(dir.filePath(QLatin1String(parts[i]) + QStringLiteral(".exc")));
        if (exceptions.open(QIODevice::ReadOnly)) {
            while (!exceptions.atEnd()) {
                // Trimmed first, or the last word would keep its line break and match nothing. The
                // first base of a line is used, and the first line for a form wins.
                const QList<QByteArray> words = exceptions.readLine().trimmed().split(' ');
                if (words.size() >= 2 && !m_exceptions[i].contains(QString::fromUtf8(words[0])))
                    m_exceptions[i].insert(QString::fromUtf8(words[0]), QString::fromUtf8(words[1]));
            }
        }
    }
    m_loaded = any;
}

const WordNet& WordNet::shared()
{
    static const WordNet dictionary = [] {
        WordNet made{QLatin1String(systemFolder)};
        if (!made.loaded())
            qCWarning(lcPrompter).noquote() << QStringLiteral("no English dictionary in %1: live recall compares whole words")
                                                   .arg(QLatin1String(systemFolder));
        return made;
    }();
    return dictionary;
}

std::optional<QString> WordNet::lemma(const QString& word, Class wordClass) const
{
    const int i = static_cast<int>(wordClass);
    // Exceptions go before the index, so an irregular form that is also an entry of its own still
    // leads to its base.
    if (const auto found = m_exceptions[i].constFind(word); found != m_exceptions[i].constEnd())
        return *found;
    if (m_index[i].contains(word))
        return word;
    switch (wordClass) {
    case Class::noun: return byRules(word, nounRules, m_index[i]);
    case Class::verb: return byRules(word, verbRules, m_index[i]);
    case Class::adjective: return byRules(word, adjectiveRules, m_index[i]);
    case Class::adverb: return std::nullopt;
    }
    return std::nullopt;
}

WordNet::Lookup WordNet::lookup(const QString& word) const
{
    for (const Class c : {Class::noun, Class::verb, Class::adjective, Class::adverb})
        if (const auto found = lemma(word, c))
            return {found->toLower(), c};
    // An unknown word comes back as given, without the lower-casing a found lemma gets.
    return {word, std::nullopt};
}
