/*
 * Makes the model names that people see out of identifiers found on disk. Both lookups follow one
 * pattern: a model other than the default is shown by its cleaned-up name with a note that it is
 * already on this computer, and otherwise a fixed text names the default, whether that one is
 * present or nothing was found.
 */
#include "summaries/ModelNames.h"

#include "preferences/DesktopTexts.h"
#include "summaries/LocalLLMEngine.h"
#include "speech/WhisperPool.h"

#include <QStringList>

namespace ModelNames {

QString readable(const QString& identifier)
{
    if (identifier.contains(QLatin1String("whisper"))) {
        // Keeps what follows the last "whisper-", so "openai_whisper-base_en" becomes "Whisper
        // base en". Taking out the marker between two words leaves two spaces, which the last
        // replacement makes one.
        QString rest = identifier.split(QStringLiteral("whisper-")).last();
        rest.replace(QLatin1Char('_'), QLatin1Char(' ')).remove(QStringLiteral("v20240930")).replace(QStringLiteral("  "), QStringLiteral(" "));
        return QStringLiteral("Whisper ") + rest.trimmed();
    }
    QString text = identifier;
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    // "gguf" names the file format of this build's models, as "mlx" does for the others.
    static const QStringList dropped{QStringLiteral("mlx"),  QStringLiteral("4bit"),     QStringLiteral("8bit"),
                                     QStringLiteral("6bit"), QStringLiteral("3bit"),     QStringLiteral("instruct"),
                                     QStringLiteral("bf16"), QStringLiteral("fp16"),     QStringLiteral("dwq"),
                                     QStringLiteral("gguf")};
    // Only whole words are dropped, in any capitals: "Qwen3-4B-Instruct-2507-4bit" leaves "Qwen3
    // 4B 2507", and the removal after the join makes it "Qwen3 4B".
    QStringList words;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!dropped.contains(word.toLower()))
            words << word;
    }
    return words.join(QLatin1Char(' ')).remove(QStringLiteral(" 2507"));
}

QString summaries()
{
    const std::optional<LocalLLMEngine::Found> found = LocalLLMEngine::found();
    if (found && found->hubID != LocalLLMEngine::defaultFile().repository)
        return readable(found->name) + QStringLiteral(", already on ") + DesktopTexts::thisComputer();
    return QStringLiteral("Qwen 3.5 4B by Alibaba");
}

QString whisper()
{
    const std::optional<WhisperPool::Installed> installed = WhisperPool::installed();
    if (installed && installed->variant != WhisperPool::defaultVariant)
        return readable(installed->variant) + QStringLiteral(", already on ") + DesktopTexts::thisComputer();
    return QStringLiteral("Whisper large-v3 turbo by OpenAI");
}

} // namespace ModelNames
