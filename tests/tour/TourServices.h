#pragma once
// The tour driver over real services: the navigation, the settings on the tour step, an island, and a search host
// over an in-memory library that makes the sample from the build's files (until `sample` is turned off), and the
// whiteboard's filer over that library; the windows of the demonstrations record what they were asked.
#include "island/IslandState.h"
#include "library/MeetingStore.h"
#include "searchui/TestSearchHost.h"
#include "services/AppSettings.h"
#include "services/Navigation.h"
#include "support/TestPaths.h"
#include "tour/SampleMeeting.h"
#include "tour/TourDriver.h"
#include "whiteboard/WhiteboardFiler.h"

#include <functional>

// Every request is said to `log` ("open proposal", "fly out", "document shown", "board ready", "board shown",
// "board toggled", "flight", "show <panel>").
class RecordingTourWindows final : public TourWindows {
public:
    explicit RecordingTourWindows(IslandState& island) : m_island(island) {}
    void showIsland() override { say(QStringLiteral("show %1").arg(int(m_island.panel()))); }
    void toggleWhiteboard() override { say(QStringLiteral("board toggled")); }
    [[nodiscard]] bool whiteboardVisible() const override { return boardUp; }
    std::optional<Document> prepareDocument(const QString&, const QString&) override
    {
        say(QStringLiteral("open proposal"));
        QImage page(380, 460, QImage::Format_RGB32);
        page.fill(Qt::white);
        documentUp = true;
        return Document{QRectF(100, 100, 400, 500), QRectF(110, 130, 380, 460), page};
    }
    std::optional<QRectF> documentRect(const QRectF& pageRect) const override { return pageRect.translated(110, 130); }
    void showDocument() override { say(QStringLiteral("document shown")); }
    bool flyDocumentOut(const QRectF& start, double duration) override
    {
        say(QStringLiteral("fly out"));
        flownFrom = start;
        flownFor = duration;
        return flies;
    }
    void hideDocument(bool, double) override { documentUp = false; }
    std::optional<QRectF> documentFrame() const override { return std::nullopt; }
    bool documentShowing() const override { return documentUp; }
    void prepareWhiteboardDemo() override { say(QStringLiteral("board ready")); }
    void showWhiteboardDemo() override
    {
        boardUp = true;
        say(QStringLiteral("board shown"));
    }
    void endWhiteboardDemo(bool, double, double) override { boardUp = false; }
    bool whiteboardDemoRunning() const override { return boardUp; }
    bool placeNotchFlight(const QImage& picture, const QRectF&) override
    {
        if (!picture.isNull())
            say(QStringLiteral("flight"));
        return !picture.isNull();
    }
    void flyIntoNotch(std::function<void()> arrived) override { arrived(); }
    void cancelNotchFlight() override {}

    std::function<void(const QString&)> log;
    bool documentUp = false;
    bool boardUp = false;
    // Whether the document's flight out of the island can run, and where and for how long it was last asked.
    bool flies = true;
    std::optional<QRectF> flownFrom;
    double flownFor = 0;

private:
    void say(const QString& what)
    {
        if (log)
            log(what);
    }
    IslandState& m_island;
};

struct TourServices {
    TourServices()
    {
        search.library->sampleMaker = [this](MeetingStore& store) -> Meeting* {
            return sample ? SampleMeeting::ensure(store, TestPaths::sampleFolder()) : nullptr;
        };
    }
    [[nodiscard]] static AppSettings::Options onTourStep()
    {
        AppSettings::Options options;
        options.initial.onboardingStep = 3;
        return options;
    }
    // The driver's services; a drawing is filed into the sample by the filer.
    [[nodiscard]] TourDriver::Services services()
    {
        return {navigation, settings, island, search, windows, &filer, TestPaths::sampleFolder()};
    }

    bool sample = true;
    Navigation navigation;
    AppSettings settings{onTourStep()};
    IslandState island{IslandState::Inputs{}};
    TestSearchHost search;
    RecordingTourWindows windows{island};
    WhiteboardFiler filer{{.store = search.library.get()}};
};
