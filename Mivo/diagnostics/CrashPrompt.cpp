/*
 * Shows the consent question in a QML window and can also draw that window into a picture file. In
 * ask() the texts go into a CrashPromptModel, the window binds to it, and the user's choice comes
 * back through answer() to the callback stored there. The window then owns the model, so both are
 * destroyed together. renderPreview() builds the same window but sets no callback, so an answer
 * there has no effect.
 */
#include "diagnostics/CrashPrompt.h"

#include "devtools/StandardHandles.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/CrashSamples.h"
#include "ui/ViewEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QQuickWindow>
#include <QSaveFile>
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>
#include <QDebug>

// The callback is taken out before it is called, so a second answer, such as a close that follows
// a button press, finds none and returns. The member is cleared by hand because a moved-from
// std::function has no specified state.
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
    // The application's own engine set-up: its fonts, its controls and its colours.
    static QQmlEngine* engine = [] {
        // Made at the first question and kept for the life of the process; later windows share it.
        auto* made = new QQmlEngine;
        ViewEngine::prepare(*made);
        return made;
    }();
    auto* model = new CrashPromptModel;
    // The texts must be set before the window is created: their properties are CONSTANT, so a
    // later change would not reach the bindings.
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
        // The model has no parent yet, so nothing else would free it.
        delete model;
        done({false, false, false});
        return;
    }
    model->setParent(window);
    model->onAnswer = [window, done = std::move(done)](bool send, bool automatic) {
        // deleteLater() is needed because this runs inside the model's own answer(), and the model
        // goes with the window.
        window->deleteLater();
        done({send, automatic});
    };
}

void renderPreview(const QString& folder)
{
    const auto failed = [](const char* what) {
        StandardHandles::writeErr(QLatin1String(what) + QStringLiteral(" crash-prompt\n"));
    };
    // Locals are destroyed in reverse order, so the window goes first, then the component, the
    // model and the engine; keep the declarations in this order.
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    // The title and report of the two samples, as the prompt after a crash and a freeze asks.
    const CrashPromptQuestion question = CrashPromptText::question(CrashSamples::fixtures());
    auto model = std::make_unique<CrashPromptModel>();
    model->title = question.title;
    model->informative = question.informative;
    model->sendButton = question.sendButton;
    model->dontSendButton = question.dontSendButton;
    model->checkbox = question.checkbox;
    model->report = CrashPromptText::reportView(CrashSamples::fixtures());
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Diagnostics/CrashPromptWindow.qml")),
                            QQmlComponent::PreferSynchronous);
    std::unique_ptr<QObject> object(component.isReady() ? component.createWithInitialProperties(
                                                             {{QStringLiteral("prompt"), QVariant::fromValue(model.get())}})
                                                        : nullptr);
    // The cast gives null for a null object too, so one test covers a failed load and a root that
    // is not a window.
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        failed("Failed to render");
        return;
    }
    window->setProperty("appearance", QStringLiteral("light"));
    // Lets events queued by the appearance change run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage drawn = window->grabWindow();
    window->hide();
    if (drawn.isNull()) {
        failed("Failed to render");
        return;
    }
    QImage picture(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    // With the same size and pixel ratio, the image lands pixel on pixel: 800×600 pixels at ratio
    // 2 are drawn as 400×300 units on a canvas of 400×300.
    picture.setDevicePixelRatio(drawn.devicePixelRatio());
    picture.fill(QColor::fromRgbF(0.93, 0.93, 0.93));
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.drawImage(QPointF(0, 0), drawn);
    }
    QSaveFile file(QDir(folder).filePath(QStringLiteral("crash-prompt.png")));
    // The steps stop at the first failure, and without commit() an earlier picture of that name
    // stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        failed("Failed to write");
}

} // namespace CrashPrompt
