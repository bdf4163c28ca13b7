#include "diagnostics/CrashPrompt.h"

#include "diagnostics/CrashReporting.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>
#include <QDebug>

void CrashPromptModel::answer(bool send, bool automatic)
{
    if (!onAnswer)
        return;
    auto callback = std::move(onAnswer);
    onAnswer = nullptr;
    callback(send, automatic);
}

namespace CrashPrompt {

void ask(const CrashPromptQuestion& question, std::function<void(CrashPromptAnswer)> done)
{
    static QQmlEngine* engine = new QQmlEngine;
    auto* model = new CrashPromptModel;
    model->title = question.title;
    model->informative = question.informative;
    model->sendButton = question.sendButton;
    model->dontSendButton = question.dontSendButton;
    model->checkbox = question.checkbox;
    model->report = question.report;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Diagnostics/CrashPromptWindow.qml")));
    QObject* window = component.isReady()
                          ? component.createWithInitialProperties({{QStringLiteral("prompt"), QVariant::fromValue(model)}})
                          : nullptr;
    if (!window) {
        // Without a window nothing can be asked; the reports stay pending for the next check.
        qWarning().noquote() << QStringLiteral("crash reports: the prompt could not be shown: ") + component.errorString();
        delete model;
        done({false, false, false});
        return;
    }
    model->setParent(window);
    model->onAnswer = [window, done = std::move(done)](bool send, bool automatic) {
        window->deleteLater();
        done({send, automatic});
    };
}

} // namespace CrashPrompt
