#include "devtools/CheckRunner.h"

#include "devtools/StandardHandles.h"

#include <algorithm>
#include <cstdlib>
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
    // At once: no later check, no picture, no clean-up.
    ::_exit(1);
}

void precondition(bool condition, const std::function<QString()>& message, const char* file, unsigned line)
{
    if (condition)
        return;
    preconditionFailure(message ? message() : QString(), file, line);
}

void addGroup(Group group)
{
    auto& groups = registry();
    const auto at = std::upper_bound(groups.begin(), groups.end(), group.step,
                                     [](int step, const Group& g) { return step < g.step; });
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
