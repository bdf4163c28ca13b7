/*
 * Asks the injected grabber for a still, files it with the meeting in the store, reloads the
 * recordings list, then announces the result and reports through `done`. The grab may answer
 * later, so its callback carries a guarded pointer and the meeting's key instead of relying on
 * either object still being there.
 */
#include "files/Screenshots.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "recordings/RecordingsList.h"

Screenshots::Screenshots(Inputs inputs, QObject* parent) : QObject(parent), m_in(std::move(inputs)) {}

void Screenshots::capture(Meeting* meeting, std::function<void(const QString& error)> done)
{
    const auto fail = [](const QString& text, const std::function<void(const QString&)>& report) {
        qCInfo(lcMedia).noquote() << QStringLiteral("screenshot FAILED — ") + text;
        report(text);
    };
    if (!m_in.store || !m_in.grab || !meeting) {
        fail(QStringLiteral("No display to capture."), done);
        return;
    }
    QPointer<Screenshots> self(this);
    const QString key = meeting->key();
    m_in.grab([self, key, fail, done](const QImage& still) {
        // `done` is still called when this object is gone, so the caller is not left waiting.
        if (!self)
            return done(QStringLiteral("Could not save the screenshot."));
        if (still.isNull())
            return fail(QStringLiteral("No display to capture."), done);
        // Looked up again by key: a meeting gone or deleted during the grab gets no picture, and
        // the user sees the save error.
        Meeting* target = self->m_in.store->fetch(key);
        Resource* filed = target && !target->isDeleted() ? self->m_in.store->addScreenshot(still, target) : nullptr;
        if (!filed)
            return fail(QStringLiteral("Could not save the screenshot."), done);
        if (self->m_in.recordings)
            self->m_in.recordings->reload();
        emit self->saved(QStringLiteral("Screenshot saved to ") + target->title(), self->m_in.store->fileURL(filed).value_or(QUrl()));
        qCInfo(lcMedia).noquote() << QStringLiteral("screenshot ") + filed->location() + QStringLiteral(" \u2192 ") + target->title();
        done(QString());
    });
}
