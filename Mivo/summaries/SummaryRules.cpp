// The summary pipeline's rules without state: transcript parts, prompts, decoding, merging in code, topic.
#include "summaries/SummaryService.h"

#include "base/MivoError.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

namespace {

// Offsets (in code units) of every grapheme boundary, 0 and the length included.
std::vector<qsizetype> boundaries(const QString& text)
{
    // The leading 0 means the list is never empty, so callers can take size minus one as the
    // character count: 0 for empty text.
    std::vector<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    // Cutting at grapheme boundaries keeps an emoji or an accented letter whole, where a cut by
    // code units could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        out.push_back(finder.position());
    // Adds the text's end if the finder did not report it; the callers rely on the last entry
    // being the full length.
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

// Entry n of the boundary list is the offset just after n characters. For an "e" with a combining
// accent followed by "x" the offsets are 0, 2, 3, so n = 1 keeps two code units.
QString firstCharacters(const QString& text, int n)
{
    const std::vector<qsizetype> b = boundaries(text);
    return int(b.size()) - 1 <= n ? text : text.left(b[size_t(n)]);
}

// Both alternatives are removed in one pass, one for each end. Line breaks are not in the sets,
// unlike with QString::trimmed().
QString trimSpacesAndTabs(const QString& text)
{
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    QString out = text;
    return out.remove(edges);
}

// Lower-cased, letters and numbers only.
QString keyOf(const QString& text)
{
    // "Send the proposal!" and "send the proposal" both give "sendtheproposal", which is how
    // repeats are found. Text with nothing but punctuation gives an empty key, and the callers
    // skip it.
    QString key;
    for (const QChar c : text.toLower()) {
        if (c.isLetter() || c.isNumber())
            key += c;
    }
    return key;
}

// Shared by the part prompt and the merge prompt, so a merge does not switch the language back.
const QString kEnglish = QStringLiteral("Always write in English, even when the transcript is in another language: translate what "
                                        "was said, and keep people's and product names as they are.");
const QString kReplyLine = QStringLiteral("Reply with a single JSON object in exactly this shape, and nothing else:");
// Part replies and merge replies have the same shape, so one decode() serves both. The sample
// texts can come back copied into an answer; cleaned() filters the task sample by its wording, so
// change the two together.
const QString kShape = QStringLiteral(
    "{\n"
    "  \"overview\": \"3-5 sentences: who met, what each side wanted, the main things covered and how it ended\",\n"
    "  \"keyPoints\": [\"one complete sentence per distinct topic, with the specifics said: names, numbers, prices, dates, tools, and who said it\"],\n"
    "  \"asks\": [\"things the other side asked the recorder for — a proposal, a price, an intro — short noun phrases\"],\n"
    "  \"actionItems\": [{\"task\": \"what someone committed to do, as a short instruction\", \"owner\": \"a first name, or empty\"}],\n"
    "  \"nextStep\": \"the single next step agreed, one sentence, or empty\"\n"
    "}");
// Sent only with part prompts. The ban on listing decisions goes with cleaned(), which empties
// that list anyway.
const QString kRules = QStringLiteral(
    "The overview is 3 to 5 sentences of plain prose, naming the people and the topics. It never begins \"The person recording\".\n\n"
    "keyPoints is the heart of the summary. Write one point for every distinct topic, fact, question or concern in the order it "
    "came up — 6 to 12 points for an ordinary meeting, more for a long one. Do not merge different topics into one point and do "
    "not skip a topic because it seems small. Each point is a full sentence of 15 to 35 words carrying the concrete detail that "
    "was said (the number, the price, the project or product name, the date, who raised it) and never repeats the overview. Do "
    "not write generic points such as \"they discussed pricing\" — say what was said about it.\n\n"
    "Action items are only things someone said they would do, written as a short instruction that starts with a verb (\"Send the "
    "proposal\", \"Add the DNS record\"), not a topic that was discussed and not a sentence about a person. If no one committed to "
    "anything, actionItems is empty. Leave out greetings, thanks, acknowledgements (\"they agreed\", \"they understood\"), filler "
    "and goodbyes: every point must carry a fact, number, name, question, request or commitment, and no point repeats another. "
    "Be specific; prefer what was actually said over description. Never invent an action item, owner or fact the transcript does "
    "not support — empty arrays are correct when nothing was committed to. Do not list decisions. The transcript comes from "
    "speech recognition and contains errors; read past obvious mistranscriptions rather than quoting them.");
// Sent only with merge prompts. The model is told to leave keyPoints empty because
// summarizeChunks() puts the points gathered from the parts into the merged result.
const QString kMergeRules = QStringLiteral(
    "Write the overview as though you had seen the whole meeting, in 3 to 5 sentences (never fewer than three), naming the "
    "people and the topics. Leave keyPoints as an empty array — they are kept separately. Keep every distinct action item and "
    "ask, and the final next step. Do not list decisions. Do not add anything absent from the parts given.");

} // namespace

// The boundary list holds both ends of the text, hence the minus one.
int SummaryService::characters(const QString& text) { return int(boundaries(text).size()) - 1; }

// Works in two passes: neighbouring lines of one speaker are joined into turns, then the turns are
// written as "label: text" lines and packed in order into parts of at most budget characters.
// Without usable text the result is empty, which summarizeChunks() reports as an error.
std::vector<QString> SummaryService::chunk(const std::vector<TranscriptLine>& lines, const SummaryContext& context, int budget)
{
    struct Turn {
        QString label;
        QString text;
    };
    std::vector<Turn> turns;
    for (const TranscriptLine& line : lines) {
        if (trimSpacesAndTabs(line.text).isEmpty())
            continue;
        // The order of the cases matters: the recorder first, then a name attached to the line,
        // then a guess from the context. A single known participant can be named outright; with
        // several, an unnamed line could be from any of them and gets a neutral label.
        QString label;
        if (line.speaker == TranscriptLine::Speaker::me)
            label = QStringLiteral("You");
        else if (line.who)
            label = *line.who;
        else if (context.others.isEmpty())
            label = QStringLiteral("The other person");
        else if (context.others.size() == 1)
            label = SummaryContext::first(context.others.first());
        else
            label = QStringLiteral("Speaker");
        // Joining by label spends the label's characters once per turn. Since the comparison is by
        // label, neighbouring lines that both fell back to "Speaker" join as well.
        if (!turns.empty() && turns.back().label == label)
            turns.back().text += QLatin1Char(' ') + line.text;
        else
            turns.push_back({label, line.text});
    }

    std::vector<QString> parts;
    QString current;
    int currentLength = 0;
    for (Turn& turn : turns) {
        // A label too long to leave room for text is shortened: no part may pass the budget.
        if (characters(turn.label) > budget / 4)
            turn.label = firstCharacters(turn.label, budget / 4);
        // Measured after the shortening above, because both the cap and the line length are built
        // on it.
        const int labelLength = characters(turn.label);
        // A line adds three characters to label and text: colon, space and line break. The fourth
        // is spare. With a budget of 7000 and the label "You" the cap is 6993, and a full line is
        // 3 + 3 + 6993 = 6999. The budget must leave a cap of at least 1, or the loop below would
        // make no headway.
        const int cap = budget - labelLength - 4;
        QString rest = turn.text;
        while (!rest.isEmpty()) {
            const std::vector<qsizetype> b = boundaries(rest);
            const int length = int(b.size()) - 1;
            QString head;
            int headLength = 0;
            if (length <= cap) {
                head = rest;
                headLength = length;
            } else {
                headLength = cap;
                // Looks backwards for the last sentence end that fits, and uses it only in the
                // second half of the cap, so that a cut does not leave a tiny piece. With a cap of
                // 100, a full stop at index 80 gives a head of 81 characters; one at index 40 is
                // ignored and the cut falls at 100. Earlier stops would be shorter still, so the
                // search ends at the first one found.
                for (int i = cap - 1; i >= 0; --i) {
                    const QStringView g = QStringView(rest).mid(b[size_t(i)], b[size_t(i) + 1] - b[size_t(i)]);
                    if (g == u"." || g == u"?" || g == u"!") {
                        if (i > cap / 2)
                            headLength = i + 1;
                        break;
                    }
                }
                head = rest.left(b[size_t(headLength)]);
            }
            // Drops the space left after the cut, so the next piece starts with a word. A
            // remainder of only blanks becomes empty and ends the loop.
            rest = trimSpacesAndTabs(rest.mid(head.size()));
            const QString line = turn.label + QStringLiteral(": ") + head + QLatin1Char('\n');
            const int lineLength = labelLength + 3 + headLength;
            // The part is closed before the line that would overflow it. Each line fits the budget
            // by itself, so no part exceeds it, and the check for an empty current keeps empty
            // parts out.
            if (!current.isEmpty() && currentLength + lineLength > budget) {
                parts.push_back(current);
                current.clear();
                currentLength = 0;
            }
            current += line;
            currentLength += lineLength;
        }
    }
    // The last part has not reached the limit that closes the others, so it is added here.
    if (!current.isEmpty())
        parts.push_back(current);
    return parts;
}

// The system prompt for one part: role, who the speakers are, language, reply shape, then the
// detailed rules. partPrompt() supplies the matching user prompt.
QString SummaryService::instructions(const SummaryContext& context)
{
    return QStringLiteral("You summarise meeting transcripts. ") + context.speakerNote() + QLatin1Char('\n') + kEnglish +
           QStringLiteral("\n\n") + kReplyLine + QLatin1Char('\n') + kShape + QStringLiteral("\n\n") + kRules;
}

// The system prompt of a merge, paired with mergePrompt(). It differs from instructions() in the
// role and in the closing rules.
QString SummaryService::reduceInstructions(const SummaryContext& context)
{
    return QStringLiteral("You merge partial summaries of one meeting into a single coherent summary. ") +
           context.speakerNote() + QLatin1Char('\n') + kEnglish + QStringLiteral("\n\n") + kReplyLine + QLatin1Char('\n') +
           kShape + QStringLiteral("\n\n") + kMergeRules;
}

// The pair is the part's number, counted from 1, and the total. Without it the text is the whole
// meeting, and neither a part notice nor a limit on points is added.
QString SummaryService::partPrompt(const QString& part, std::optional<std::pair<int, int>> pair)
{
    QString prefix;
    // The allowance per part shrinks as parts grow in number: 4 parts may give 4 × 8 = 32 points,
    // 10 parts 10 × 5 = 50. mergedKeyPoints() later brings the total down to its limit.
    if (pair) {
        prefix = QStringLiteral("This is part %1 of %2 of one meeting; for this part write up to %3 ")
                     .arg(pair->first)
                     .arg(pair->second)
                     .arg(pair->second <= 4 ? 8 : 5) +
                 QStringLiteral("key points, but only as many as it has substance for — a part that is mostly greetings or "
                                "goodbyes gets none (an empty keyPoints array is correct). ");
    }
    return prefix + QStringLiteral("Summarise this meeting transcript.\n\n") + part + QStringLiteral("\n\nRespond with JSON only.");
}

// Numbers start at 1 in each group, so they give the order inside this prompt and not the place in
// the meeting. Key points do not appear, because render() leaves them out.
QString SummaryService::mergePrompt(const std::vector<MeetingSummary>& group)
{
    QStringList blocks;
    for (size_t k = 0; k < group.size(); ++k)
        blocks << QStringLiteral("Part %1\n").arg(k + 1) + render(group[k]);
    return QStringLiteral("Merge these summaries of consecutive parts of one meeting.\n\n") + blocks.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n\nRespond with JSON only.");
}

// Turns a raw reply into a summary or throws. The pipeline depends on the throw: a bad part reply
// counts as a failed part, and a bad merge reply leads to stitch().
MeetingSummary SummaryService::decode(const QString& reply)
{
    const std::optional<QString> json = LocalLLMEngine::extractJSON(reply);
    if (!json)
        throw MivoError(QStringLiteral("The model didn't return a usable summary."));
    const std::optional<MeetingSummary> summary = MeetingSummary::decode(json->toUtf8());
    if (!summary)
        throw MivoError(QStringLiteral("The model didn't return a usable summary."));
    // Valid JSON with nothing in it is a failure too; otherwise an empty merge would replace good
    // part summaries.
    if (summary->isEmpty())
        throw MivoError(QStringLiteral("The summary came back empty."));
    return *summary;
}

// The text form used in merge prompts, and also what groups() measures, so the two stay in step.
// Key points and decisions are left out. An item without an owner is written as "Send the proposal
// []".
QString SummaryService::render(const MeetingSummary& s)
{
    QStringList actions;
    for (const MeetingSummary::ActionItem& item : s.actionItems)
        actions << item.task + QStringLiteral(" [") + item.owner + QLatin1Char(']');
    return QStringLiteral("Overview: ") + s.overview + QStringLiteral("\nAsks: ") + s.asks.join(QStringLiteral("; ")) +
           QStringLiteral("\nActions: ") + actions.join(QStringLiteral("; ")) + QStringLiteral("\nNext step: ") + s.nextStep;
}

// Packs neighbours greedily and never reorders, because a merge prompt speaks of consecutive
// parts. With a budget of 8000, lengths 3000, 4000 and 2500 give two groups: the first two
// together (7000), the third alone. Empty input gives one empty group.
std::vector<std::vector<MeetingSummary>> SummaryService::groups(const std::vector<MeetingSummary>& summaries, int budget)
{
    std::vector<std::vector<MeetingSummary>> out(1);
    int running = 0;
    for (const MeetingSummary& s : summaries) {
        const int length = characters(render(s));
        // A summary longer than the budget still gets a place, in a group of its own; the check
        // for an empty group avoids leaving a blank group before it.
        if (running + length > budget && !out.back().empty()) {
            out.emplace_back();
            running = 0;
        }
        out.back().push_back(s);
        running += length;
    }
    return out;
}

// Merging without a model, used when a merge prompt fails or cannot shrink the list further. Lists
// are joined in meeting order; repeated action items stay until cleaned() removes them.
MeetingSummary SummaryService::stitch(const std::vector<MeetingSummary>& summaries)
{
    MeetingSummary out;
    QStringList overviews;
    for (const MeetingSummary& s : summaries) {
        // Each overview is cut to 240 characters, since they are placed one after another and
        // would otherwise grow with the number of parts.
        if (!s.overview.isEmpty())
            overviews << firstCharacters(s.overview, 240);
        out.asks += s.asks;
        out.actionItems.insert(out.actionItems.end(), s.actionItems.begin(), s.actionItems.end());
        out.decisions += s.decisions;
        // A later part overwrites an earlier one, so the step named last in the meeting wins,
        // while a part without one leaves it alone.
        if (!s.nextStep.isEmpty())
            out.nextStep = s.nextStep;
    }
    out.overview = overviews.join(QLatin1Char(' '));
    out.keyPoints = mergedKeyPoints(summaries, 24);
    if (out.asks.size() > 4)
        out.asks = out.asks.mid(0, 4);
    return out;
}

// Keeps the first of equal points, in meeting order. Points are compared by keyOf(), so a
// difference in case or punctuation does not make a new one.
QStringList SummaryService::mergedKeyPoints(const std::vector<MeetingSummary>& summaries, int limit)
{
    QStringList kept;
    QSet<QString> seen;
    for (const MeetingSummary& s : summaries) {
        for (const QString& point : s.keyPoints) {
            const QString key = keyOf(point);
            if (isFiller(point) || key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            kept << point;
        }
    }
    if (kept.size() <= limit)
        return kept;
    // Picks evenly across the meeting instead of cutting off its end. With 30 points and a limit
    // of 24, index 4 takes point 4 × 30 / 24 = 5, so point 4 is skipped, and index 23 takes point
    // 28. As count is above limit, no point is picked twice.
    QStringList thinned;
    const qsizetype count = kept.size();
    for (int i = 0; i < limit; ++i)
        thinned << kept[qsizetype(i) * count / limit];
    return thinned;
}

// A point counts as filler if it has fewer than 7 words or contains one of the phrases. The prompt
// asks for sentences of 15 to 35 words, so a very short one is unlikely to carry a fact.
bool SummaryService::isFiller(const QString& point)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    if (point.split(space, Qt::SkipEmptyParts).size() < 7)
        return true;
    static const char* phrases[] = {"goodbye", "good bye", "introduced themselves", "ended the call", "ended the conversation",
                                    "was called", "were called", "thanked each other", "said see", "greeted",
                                    "exchanged greetings", "two people met", "wished each other"};
    // The phrases are matched as plain substrings of the lower-cased point, so new ones must be
    // written in lower case.
    const QString lower = point.toLower();
    for (const char* phrase : phrases) {
        if (lower.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

// Takes the first line with text, strips a label and decoration, and returns nothing if the rest
// is too long to be a topic.
std::optional<QString> SummaryService::cleanedTopic(const QString& reply)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x0B\\x0C\\x85]"));
    QString line;
    for (const QString& candidate : reply.split(lineBreaks)) {
        const QString trimmed = trimSpacesAndTabs(candidate);
        if (!trimmed.isEmpty()) {
            line = trimmed;
            break;
        }
    }
    // Removes a label such as "Topic:" but leaves a colon that belongs to the topic. "**Topic:**
    // Budget" becomes "** Budget" here and "Budget" after the trimming below.
    if (const qsizetype colon = line.indexOf(QLatin1Char(':')); colon >= 0 && line.left(colon).toLower().contains(QLatin1String("topic")))
        line = line.mid(colon + 1);
    static const QString trimSet = QStringLiteral(" \"'\u201C\u201D\u2018\u2019.*`_-");
    qsizetype from = 0, to = line.size();
    while (from < to && trimSet.contains(line[from]))
        ++from;
    while (to > from && trimSet.contains(line[to - 1]))
        --to;
    const QString trimmed = line.mid(from, to - from);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = trimmed.split(space, Qt::SkipEmptyParts);
    // The prompt asks for one to three words; a fourth is tolerated. Anything longer is probably a
    // sentence, and no topic is better than that.
    if (words.isEmpty() || words.size() > 4 || characters(trimmed) > 40)
        return std::nullopt;
    return words.join(QLatin1Char(' '));
}

// The last step of summarize(), for single-part and merged summaries alike. It works on its own
// copy and returns it.
MeetingSummary SummaryService::cleaned(MeetingSummary s, const SummaryContext& context)
{
    for (MeetingSummary::ActionItem& item : s.actionItems)
        item.owner = context.normalisedOwner(item.owner);
    // For a single part this is the first filtering of its points. Points of a merged summary have
    // been through it already and pass unchanged.
    s.keyPoints = mergedKeyPoints({s}, 24);
    QStringList asks;
    for (const QString& ask : s.asks) {
        // "; " is the separator render() uses, so a merge reply may hand back several asks as one
        // string. "a price; an intro" becomes two asks.
        for (const QString& piece : ask.split(QStringLiteral("; "))) {
            const QString trimmed = trimSpacesAndTabs(piece);
            if (!trimmed.isEmpty())
                asks << trimmed;
        }
    }
    s.asks = asks;
    // Written in the form keyOf() produces, so they match whatever the case and punctuation. They
    // catch a reply that copied the sample task from the prompt.
    static const QStringList placeholders{QStringLiteral("phrasedasaninstruction"), QStringLiteral("whatsomeonecommittedtodo"),
                                          QStringLiteral("ashortinstruction")};
    static const QStringList topicWords{QStringLiteral("discuss"), QStringLiteral("discussed"), QStringLiteral("talk"),
                                        QStringLiteral("review"),  QStringLiteral("mention"),   QStringLiteral("mentioned"),
                                        QStringLiteral("ask"),     QStringLiteral("asked")};
    std::vector<MeetingSummary::ActionItem> items;
    QSet<QString> keys;
    for (const MeetingSummary::ActionItem& item : s.actionItems) {
        const QString key = keyOf(item.task);
        if (key.isEmpty())
            continue;
        if (std::any_of(placeholders.begin(), placeholders.end(), [&](const QString& p) { return key.contains(p); }))
            continue;
        // Only the first word is tested: "Discuss pricing" names a topic and is dropped, while
        // "Send the review" stays.
        const QStringList words = item.task.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty() && topicWords.contains(words.first()))
            continue;
        // The owner is not part of the key, so of two equal tasks the first stays, with its owner.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        items.push_back(item);
    }
    s.actionItems = items;
    s.decisions.clear();
    return s;
}
