#pragma once
// The consent prompt on screen: a small modal window with the question, the two buttons, the checkbox and the
// reports exactly as they would be sent, all shown as plain text.
//
// Thread rule: main thread only; `done` runs once, on the main thread, when the user answers or closes it (at
// once, with `shown` false, when the window cannot be made).
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

struct CrashPromptQuestion;
struct CrashPromptAnswer;

// What the window binds to.
class CrashPromptModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the crash-report flow")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString informative MEMBER informative CONSTANT)
    Q_PROPERTY(QString sendButton MEMBER sendButton CONSTANT)
    Q_PROPERTY(QString dontSendButton MEMBER dontSendButton CONSTANT)
    Q_PROPERTY(QString checkbox MEMBER checkbox CONSTANT)
    Q_PROPERTY(QString report MEMBER report CONSTANT)
public:
    QString title, informative, sendButton, dontSendButton, checkbox, report;
    std::function<void(bool send, bool automatic)> onAnswer;
    // The first answer counts; closing the window is "Don't Send".
    Q_INVOKABLE void answer(bool send, bool automatic);
};

namespace CrashPrompt {
void ask(const CrashPromptQuestion& question, std::function<void(CrashPromptAnswer)> done);
// The preview run's picture of the prompt: the same window for the two sample reports, drawn off screen in the
// light appearance over a light grey and written to "crash-prompt.png" in `folder`. A picture that cannot be
// made or written: "Failed to render crash-prompt" / "Failed to write crash-prompt" on standard error.
void renderPreview(const QString& folder);
} // namespace CrashPrompt
