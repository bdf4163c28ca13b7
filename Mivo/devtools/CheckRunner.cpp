#include "devtools/CheckRunner.h"

#include "devtools/StandardHandles.h"
#include "library/MeetingStore.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace CheckRunner {

namespace {
std::vector<Group>& registry()
{
    static std::vector<Group> groups;
    return groups;
}
} // namespace

QString printed(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString failureReport(const QString& message, const char* file, unsigned line)
{
    QString text = QStringLiteral("CHECK FAILED at ") + QString::fromUtf8(file) + QLatin1Char(':') +
                   QString::number(line);
    if (!message.isEmpty())
        text += QStringLiteral(" \u2014 ") + message;
    return text + QLatin1Char('\n');
}

void preconditionFailure(const QString& message, const char* file, unsigned line)
{
    StandardHandles::writeErr(failureReport(message, file, line));
    // At once: no later check, no picture, no clean-up but the fixtures' held folders in the temporary folder.
    MeetingStore::removePreviewHeldFolders();
    ::_exit(1);
}

void precondition(bool condition, const std::function<QString()>& message, const char* file, unsigned line)
{
    if (condition)
        return;
    preconditionFailure(message ? message() : QString(), file, line);
}

int runOrder(int step, bool later)
{
    // The run's fixed order of rule groups; a group split in two appears twice, its later rows marked.
    struct Place { int step; bool later; };
    static constexpr Place order[] = {
        {102, false}, {103, false}, {104, false}, {105, false}, {106, false}, {107, false}, {108, false},
        {109, false}, {110, false}, {111, false}, {112, false}, {113, false}, {114, false}, {115, false},
        {116, false}, {117, false}, {118, false}, {119, false}, {120, false}, {121, false}, {124, false},
        {121, true},  {122, false}, {123, false}, {125, false}, {126, false}, {127, false}, {123, true},
    };
    for (std::size_t i = 0; i < std::size(order); ++i)
        if (order[i].step == step && order[i].later == later)
            return int(i) + 1;
    return int(std::size(order)) + 1 + step;
}

void addGroup(Group group)
{
    auto& groups = registry();
    const int place = runOrder(group.step, group.later);
    const auto at = std::upper_bound(groups.begin(), groups.end(), place,
                                     [](int p, const Group& g) { return p < runOrder(g.step, g.later); });
    groups.insert(at, std::move(group));
}

std::vector<Group> groups()
{
    return registry();
}

void verifyBehavior(const std::vector<Group>& list)
{
    bool ran = false;
    for (const Group& group : list) {
        if (group.run) {
            group.run();
            ran = true;
        }
    }
    StandardHandles::writeOut(QString::fromUtf8(ran ? successLine : noChecksLine) + QLatin1Char('\n'));
}

void verifyBehavior()
{
    verifyBehavior(registry());
}

} // namespace CheckRunner
