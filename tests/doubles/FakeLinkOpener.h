#pragma once
// Opens nothing: records each address handed to the browser and whether the browser was to come forward.
#include "calendarmodel/BackgroundTab.h"

#include <utility>
#include <vector>

class FakeLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl& url, bool activate, QString*) override
    {
        opened.push_back({url, activate});
        return true;
    }
    std::vector<std::pair<QUrl, bool>> opened;
};
