#pragma once
#include <QString>
#include <QStringList>

// The program's command line as the terminal sees it: every option Mivo answers to (its own, the developer
// modes' and the few of Qt's that reach it), the "--help" text listing them, the "--version" line, and the check
// that refuses an option no one reads. It is read before anything of the application starts: no application
// object, no settings, no file of the user's is touched while answering.
//
// An option's following words that are not options are its values (a developer mode's files), so only words
// beginning with "-" are checked; "--" ends the options.
//
// Thread rule: any thread (pure functions of the arguments).
namespace CommandLine {

enum class Answer { launch, help, version, unknownOption };

struct Reading {
    Answer answer = Answer::launch;
    QString option; // unknownOption: the word as typed
};

// The arguments with the program path first, as main() has them.
[[nodiscard]] Reading read(const QStringList& arguments);

// The texts printed for each answer. `program` is the name the user typed (the path's last part).
[[nodiscard]] QString helpText(const QString& program);
// "Mivo 1.0.0 (build 1)"; a build without a version says "(development build)".
[[nodiscard]] QString versionText();
// Two lines for the standard error: the unknown option and where the list is.
[[nodiscard]] QString unknownOptionText(const QString& program, const QString& option);

// The exit status of an unknown option (a usage error, as getopt's programs use).
inline constexpr int usageStatus = 2;

} // namespace CommandLine
