/*
 * Runs the opener program with the address as its argument and turns the first of three events
 * into the one outcome: a failed start, the program's exit, or the deadline. The handlers share
 * the `answer` closure, which lets only the first of them through. The process object outlives the
 * call and deletes itself once the program has ended or failed to start.
 */
#include "platform/DesktopOpener.h"

#include "base/LogCategories.h"

#include <QProcess>
#include <QTimer>
#include <memory>

namespace DesktopOpener {

// Unlisted codes count as failed, for example 1 and 4.
Outcome fromExitCode(int code)
{
    switch (code) {
    case 0: return Outcome::opened;
    case 2: return Outcome::missing;
    case 3: return Outcome::noApplication;
    default: return Outcome::failed;
    }
}

void open(const QUrl& address, std::function<void(Outcome)> done, const Options& options)
{
    const QString target = address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::FullyEncoded);
    // It has no parent, because destroying a running QProcess kills its program.
    auto* process = new QProcess;
    process->setProgram(options.program);
    // One argument and no shell: the address cannot become an option or a command (local paths are absolute).
    process->setArguments({target});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // Each handler holds its own copy of `answer`, so the flag must be shared between the copies.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done = std::move(done), target](Outcome outcome, const QString& why) {
        if (*answered)
            return;
        *answered = true;
        if (outcome != Outcome::opened)
            qCWarning(lcOpen).noquote() << QStringLiteral("could not open ") + target + QStringLiteral(": ") + why;
        if (done)
            done(outcome);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // After a failed start `finished` is not emitted, so this branch answers and cleans up
        // itself. A crash does emit it and is handled there.
        if (error != QProcess::FailedToStart)
            return;
        answer(Outcome::failed, process->program() + QStringLiteral(" did not start (") + process->errorString() + ')');
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        // Its last line says why (the lines before name the fallbacks it tried).
        const QStringList lines = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().split('\n');
        const QString said = lines.isEmpty() ? QString() : lines.last().trimmed();
        if (status != QProcess::NormalExit)
            answer(Outcome::failed, process->program() + QStringLiteral(" stopped"));
        else
            answer(fromExitCode(code), said.isEmpty() ? QStringLiteral("exit status %1").arg(code) : said);
        process->deleteLater();
    });
    // With `process` as context the timer dies with it: a program that exits after one second
    // leaves no late call. When the deadline comes first, a later exit only deletes the process.
    QTimer::singleShot(options.answerMs, process, [process, answer] {
        answer(Outcome::opened, QString());
        // What the program it started says from now on is dropped, not kept.
        QObject::connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    });
    process->start();
}

} // namespace DesktopOpener
