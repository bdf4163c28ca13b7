#pragma once
// Test double of the update source: answers what a test set and counts requests.
//
// Thread rule: main thread only; answers arrive before the call returns.
#include "platform/Updater.h"

class FakeUpdateSource final : public UpdateSource {
    Q_OBJECT
public:
    using UpdateSource::UpdateSource;
    void fetchFeed(const QUrl& feed, std::function<void(const Feed&)> done) override
    {
        ++feedRequests;
        done(feedAnswer);
    }
    void download(const QUrl& archive, std::function<void(const Download&)> done) override
    {
        ++downloads;
        done(downloadAnswer);
    }
    Feed feedAnswer;
    Download downloadAnswer;
    int feedRequests = 0;
    int downloads = 0;
};
