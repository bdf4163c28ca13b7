/*
 * Turns a meeting summary into JSON and back, and uses the participants' names both to explain the
 * transcript's labels to the model and to tidy the owners it writes. The two writers share the
 * same list helpers, while decode reads the same six keys through helpers that check each value's
 * type, so one odd field does not cost the rest of the summary. SummaryContext works on its two
 * name fields alone: speakerNote goes into the prompt, and normalisedOwner maps the wording that
 * comes back to "You", a name or nothing.
 */
#include "summaries/MeetingSummary.h"

#include "base/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QJsonArray strings(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

QJsonArray items(const std::vector<MeetingSummary::ActionItem>& list)
{
    QJsonArray array;
    for (const MeetingSummary::ActionItem& item : list)
        array.append(QJsonObject{{QStringLiteral("task"), item.task}, {QStringLiteral("owner"), item.owner}});
    return array;
}

QString text(const QJsonObject& object, const char* key)
{
    // A missing key gives an undefined value, which is not a string either, so absent and wrongly
    // typed fields end the same way: the number 5 reads as empty text, not as "5".
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A list is taken whole or not at all.
QStringList stringList(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isArray())
        return {};
    QStringList out;
    for (const QJsonValue& element : v.toArray()) {
        // ["a", 3, "b"] gives an empty list rather than "a" and "b". An empty string is still a
        // string and stays in.
        if (!element.isString())
            return {};
        out << element.toString();
    }
    return out;
}

std::vector<MeetingSummary::ActionItem> itemList(const QJsonObject& object)
{
    const QJsonValue v = object.value(QLatin1String("actionItems"));
    if (!v.isArray())
        return {};
    std::vector<MeetingSummary::ActionItem> out;
    for (const QJsonValue& element : v.toArray()) {
        // Only an element that is not an object discards the list. An object lacking a key is kept
        // with that part empty: [{"task": "Call"}] gives one item with no owner.
        if (!element.isObject())
            return {};
        const QJsonObject item = element.toObject();
        out.push_back({text(item, "task"), text(item, "owner")});
    }
    return out;
}

} // namespace

bool MeetingSummary::isEmpty() const
{
    // A summary holding nothing but asks counts as empty, while one whose overview is a single
    // space does not.
    return overview.isEmpty() && nextStep.isEmpty() && keyPoints.isEmpty() && actionItems.empty() &&
           decisions.isEmpty();
}

QByteArray MeetingSummary::encode() const
{
    // The keys are added in the order the struct declares its fields. Their spelling must match
    // what decode looks up: a key renamed here alone would read back as an empty field, without an
    // error.
    OrderedJson json;
    json.add(QStringLiteral("overview"), overview)
        .add(QStringLiteral("keyPoints"), strings(keyPoints))
        .add(QStringLiteral("asks"), strings(asks))
        .add(QStringLiteral("actionItems"), items(actionItems))
        .add(QStringLiteral("decisions"), strings(decisions))
        .add(QStringLiteral("nextStep"), nextStep);
    return json.compact();
}

QByteArray MeetingSummary::encodePretty() const
{
    // QJsonObject keeps its keys sorted, which is the print form asked for.
    const QJsonObject object{{QStringLiteral("overview"), overview},      {QStringLiteral("keyPoints"), strings(keyPoints)},
                             {QStringLiteral("asks"), strings(asks)},      {QStringLiteral("actionItems"), items(actionItems)},
                             {QStringLiteral("decisions"), strings(decisions)}, {QStringLiteral("nextStep"), nextStep}};
    // Indented output ends with a line break, which the trim takes off.
    return QJsonDocument(object).toJson(QJsonDocument::Indented).trimmed();
}

std::optional<MeetingSummary> MeetingSummary::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty input is a parse error, and a top-level array parses but is no object; both give none.
    // "{}" passes and gives a summary with all fields empty, so callers that care need isEmpty as
    // well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    MeetingSummary s;
    s.overview = text(object, "overview");
    s.keyPoints = stringList(object, "keyPoints");
    s.asks = stringList(object, "asks");
    s.actionItems = itemList(object);
    s.decisions = stringList(object, "decisions");
    s.nextStep = text(object, "nextStep");
    return s;
}

QString SummaryContext::first(const QString& name)
{
    // Skipping empty parts lets leading spaces through harmlessly: "  Maren Holt" gives "Maren".
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? name : words.first();
}

QString SummaryContext::speakerNote() const
{
    QString you = QStringLiteral("Lines labelled \"You\" are the person who will read this summary, whose computer recorded "
                                 "the call. Write to them in the second person: \"you agreed to send the prices\", "
                                 "\"Maren asked you for a quote\". Never use their name");
    // The sentence is left open above so that the name can go in its middle. With userName "Ana"
    // it ends: Never use their name (Ana) or "the user".
    if (!userName.isEmpty())
        you += QStringLiteral(" (") + userName + QLatin1Char(')');
    you += QStringLiteral(" or \"the user\".");

    // A single other participant is introduced by label and full name: "Maren Holt" gives: Lines
    // labelled "Maren" are Maren Holt. With two or more, only the full names are listed, and the
    // general rule on first-name labels below connects them to their lines.
    QString them;
    if (others.size() == 1)
        them = QStringLiteral("Lines labelled \"") + first(others.first()) + QStringLiteral("\" are ") + others.first() +
               QStringLiteral(", the other participant.");
    else if (others.size() >= 2)
        them = QStringLiteral("The others on the call were: ") + others.join(QStringLiteral(", ")) + QLatin1Char('.');
    else
        them = QStringLiteral("Lines labelled \"The other person\" are the other participant, whose name is not known; "
                              "call them \"the other person\".");

    const QString labels = QStringLiteral(
        "Lines labelled with a first name are that person. Lines labelled \"Speaker\", \"Speaker 2\", \"Speaker 3\" and "
        "so on were said by someone Mivo could not identify: never guess who it was and never give it a name; write "
        "\"someone on the call\", or \"the team\" for something everyone agreed.");
    const QString names = QStringLiteral("Use these names in everything you write. Never write \"Them\", \"the person "
                                         "recording\" or \"the speaker\" as a way of naming anyone.");
    return QStringList{you, them, labels, names}.join(QLatin1Char(' '));
}

QString SummaryContext::normalisedOwner(const QString& owner) const
{
    // The lower-case copy is only for comparing; what is returned keeps the model's own capitals.
    const QString trimmed = owner.trimmed();
    const QString lower = trimmed.toLower();
    if (lower.isEmpty())
        return {};
    if (lower == QLatin1String("you") || lower == QLatin1String("me") || lower == QLatin1String("i"))
        return QStringLiteral("You");
    // The full name or its first word will do: for the user "Ana Ruiz", both "ana ruiz" and "Ana"
    // become "You", but "Ruiz" alone goes on to the tests below.
    if (!userName.isEmpty() && (lower == userName.toLower() || lower == first(userName).toLower()))
        return QStringLiteral("You");

    // Entries must be lower case and without "the", because they are compared with the lowered
    // owner, once as it stands and once with a leading "the " cut off.
    static const QStringList generic{
        QStringLiteral("them"),        QStringLiteral("they"),         QStringLiteral("other participant"),
        QStringLiteral("other person"), QStringLiteral("other side"),  QStringLiteral("other party"),
        QStringLiteral("participant"), QStringLiteral("attendee"),     QStringLiteral("caller"),
        QStringLiteral("speaker"),     QStringLiteral("guest"),        QStringLiteral("client")};
    static const QRegularExpression speaker(QStringLiteral("^(the )?speaker( \\d+)?$"));
    // "The client" matches through its last word, "the other team" through its prefix alone, and
    // "Speaker 2" through the pattern.
    const bool isGeneric = generic.contains(lower) ||
                           (lower.startsWith(QLatin1String("the ")) && generic.contains(lower.mid(4))) ||
                           lower.startsWith(QLatin1String("the other ")) || speaker.match(lower).hasMatch();
    // A generic word can be tied to a person only when there is exactly one other participant.
    // With none or several it could mean anyone, so the owner is left empty.
    if (isGeneric)
        return others.size() == 1 ? others.first() : QString();
    // "Maren" is stored as "Maren Holt" when she is the only other participant; with several
    // others the first name stays as written.
    if (others.size() == 1 && lower == first(others.first()).toLower())
        return others.first();
    // These point to more than one person, and an item has one owner, so "Maren and Tom" gives
    // none. The spaces around "and" keep a name such as "Anderson" from matching.
    if (trimmed.contains(QLatin1Char(',')) || lower.contains(QLatin1String(" and ")) || lower.contains(QLatin1String(" & ")))
        return {};
    // Four words or more are taken for a phrase rather than a name: "Anna Maria Holt" passes,
    // "whoever handles the invoices" does not.
    if (trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 4)
        return {};
    // Whatever is left is stored without being checked against the participants, so it may name
    // someone who was not on the call.
    return trimmed;
}
