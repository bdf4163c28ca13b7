#pragma once
// An application model whose summaries are the application's own summary queue, started: its engine answers the
// queued `replies` in turn (none left: the engine fails), and the mail addresses it would open are recorded. The
// "mailto:" handler is the desktop's (`askDesktop`) or none.
#include "base/MivoError.h"
#include "services/SummaryQueue.h"
#include "doubles/FixtureAppModel.h"
#include "support/SpinUntil.h"

#include <QUrl>
#include <memory>
#include <vector>

struct QueueApp {
    QStringList replies;
    std::vector<QUrl> opened;
    SummaryQueue* queue = nullptr;
    std::unique_ptr<FixtureAppModel> app;

    explicit QueueApp(bool askDesktop)
    {
        FixtureAppModel::Options o;
        o.makeSummaries = [this, askDesktop] {
            SummaryQueue::Options q;
            q.pollMs = 10;
            q.service.previewMode = true;
            q.service.complete = [this](const QString&, const QString&) -> QCoro::Task<QString> {
                if (replies.isEmpty())
                    throw MivoError(QStringLiteral("The model stopped."));
                co_return replies.takeFirst();
            };
            q.openAddress = [this](const QUrl& url) { opened.push_back(url); };
            if (!askDesktop)
                q.mailHandler = [] { return QString(); };
            auto made = std::make_unique<SummaryQueue>(q);
            queue = made.get();
            return made;
        };
        app = std::make_unique<FixtureAppModel>(o);
        (*app)->start();
        bool ready = false;
        queue->refreshAvailability([&] { ready = true; });
        spinUntil([&] { return ready; });
    }
    AppModel& model() { return app->model(); }
    // The open meeting's page, read again now.
    WorkspacePage* page()
    {
        model().workspace()->refreshNow();
        return model().workspace()->page();
    }
};
