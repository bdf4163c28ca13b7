#include "devtools/PreviewRenderer.h"

#include "base/AppVariant.h"
#include "base/Log.h"
#include "base/TimeSource.h"
#include "devtools/AnalyticsPreviews.h"
#include "devtools/CatalogueTable.h"
#include "devtools/SearchPreviews.h"
#include "devtools/TourPreviews.h"
#include "devtools/PlaybackPreviews.h"
#include "devtools/SchedulerPreviews.h"
#include "devtools/OnboardingPreviews.h"
#include "devtools/SettingsChecks.h"
#include "devtools/SettingsPreviews.h"
#include "devtools/IslandPreviews.h"
#include "devtools/WhiteboardPreviews.h"
#include "devtools/FilesPreviews.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/StandardHandles.h"
#include "devtools/SummaryPrepChecks.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "recordings/RecordingsList.h"
#include "window/CalendarFeed.h"
#include "window/ToastState.h"
#include "devtools/WorkspacePreviews.h"
#include "devtools/TranscriptChecks.h"
#include "window/WindowModel.h"
#include "workspace/Workspace.h"
#include "summaries/SummaryService.h"
#include "ui/Theme.h"
#include "ui/ViewEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <memory>

namespace PreviewRenderer {

namespace {

void failed(const QString& name)
{
    StandardHandles::writeErr(QStringLiteral("Failed to render ") + name + QLatin1Char('\n'));
}

std::function<void(const QString&)>& crashPromptRender()
{
    static std::function<void(const QString&)> render;
    return render;
}

} // namespace

QUrl view(const char* file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/%1.qml").arg(QLatin1String(file)));
}

void setCrashPromptRender(std::function<void(const QString& folder)> render)
{
    crashPromptRender() = std::move(render);
}

QImage combineAlpha(const QImage& onBlack, const QImage& onWhite)
{
    if (onBlack.isNull() || onBlack.size() != onWhite.size())
        return {};
    const QImage black = onBlack.convertToFormat(QImage::Format_RGB32);
    const QImage white = onWhite.convertToFormat(QImage::Format_RGB32);
    QImage out(black.size(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(onBlack.devicePixelRatio());
    for (int y = 0; y < out.height(); ++y) {
        const QRgb* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
        const QRgb* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Over black a pixel is c·a, over white c·a + (1 − a): their difference is 1 − a.
            const int spread = ((qRed(w[x]) - qRed(b[x])) + (qGreen(w[x]) - qGreen(b[x])) + (qBlue(w[x]) - qBlue(b[x]))) / 3;
            const int alpha = std::clamp(255 - spread, 0, 255);
            if (alpha == 0) {
                o[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto un = [alpha](int premultiplied) { return std::clamp(premultiplied * 255 / alpha, 0, 255); };
            o[x] = alpha == 255 ? (b[x] | 0xFF000000u) : qRgba(un(qRed(b[x])), un(qGreen(b[x])), un(qBlue(b[x])), alpha);
        }
    }
    return out;
}

Outcome render(QQmlEngine& engine, const Render& request, const QString& folder)
{
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::transparent);
    // The window's environment: the appearance drawn and the still-picture flag.
    window->setProperty("appearance", request.scheme == ColorScheme::Dark ? QStringLiteral("dark")
                                                                          : QStringLiteral("light"));
    window->setProperty("unscrolled", true);

    QQmlComponent component(&engine, request.view, QQmlComponent::PreferSynchronous);
    // Files of the module load synchronously; the wait only covers a view that pulls something in later.
    for (int turns = 0; component.isLoading() && turns < 1000; ++turns)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (component.isError()) {
        failed(request.name);
        StandardHandles::writeErr(component.errorString());
        return Outcome::DrawFailed;
    }
    QObject* object = component.beginCreate(engine.rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        failed(request.name);
        StandardHandles::writeErr(component.errorString());
        return Outcome::DrawFailed;
    }
    item->setParentItem(window->contentItem());
    item->setParent(window.get());
    if (!request.properties.isEmpty())
        component.setInitialProperties(item, request.properties);
    component.completeCreate();
    if (component.isError()) {
        failed(request.name);
        StandardHandles::writeErr(component.errorString());
        return Outcome::DrawFailed;
    }

    QSizeF itemSize(item->width() > 0 ? item->width() : item->implicitWidth(),
                    item->height() > 0 ? item->height() : item->implicitHeight());
    item->setSize(itemSize);
    const QSizeF frame = request.size.value_or(itemSize);
    if (frame.width() < 1 || frame.height() < 1) {
        failed(request.name);
        return Outcome::DrawFailed;
    }
    item->setPosition(QPointF((frame.width() - itemSize.width()) / 2, (frame.height() - itemSize.height()) / 2));
    window->resize(int(std::ceil(frame.width())), int(std::ceil(frame.height())));
    window->show();
    QCoreApplication::processEvents();
    // A view that must finish its picture once laid out in the window (a scroll to one of its parts) does it now.
    if (item->metaObject()->indexOfMethod("settle()") >= 0) {
        QMetaObject::invokeMethod(item, "settle");
        QCoreApplication::processEvents();
    }

    // The offscreen window system has no alpha channel, so the view is drawn once over black and once over white
    // and the two are combined: room the view leaves free stays transparent in the picture.
    window->setColor(Qt::black);
    const QImage onBlack = window->grabWindow();
    window->setColor(Qt::white);
    const QImage onWhite = window->grabWindow();
    window->hide();
    const QImage image = combineAlpha(onBlack, onWhite);
    if (image.isNull()) {
        failed(request.name);
        return Outcome::DrawFailed;
    }
    const QString path = QDir(folder).filePath(request.name + QStringLiteral(".png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        StandardHandles::writeErr(QStringLiteral("Failed to write ") + request.name + QLatin1Char('\n'));
        return Outcome::WriteFailed;
    }
    return Outcome::Written;
}

void inRunOrder(std::vector<Render>& renders)
{
    const auto table = catalogueTable();
    const auto place = [&table](const QString& name) {
        const auto at = std::find_if(table.begin(), table.end(),
                                     [&name](const CatalogueEntry& e) { return name == QLatin1String(e.name); });
        return std::distance(table.begin(), at);
    };
    std::stable_sort(renders.begin(), renders.end(),
                     [&place](const Render& a, const Render& b) { return place(a.name) < place(b.name); });
}

std::vector<Render> catalogue()
{
    std::vector<Render> list;
    // The controls of the interface foundation, each gallery in both appearances.
    for (const char* gallery : {"ui-tokens", "ui-surfaces", "ui-buttons", "ui-pills", "ui-avatars", "ui-inputs",
                                "ui-pickers"}) {
        const QString name = QLatin1String(gallery);
        QString file = QStringLiteral("Gallery");
        for (const QString& word : name.mid(3).split(QLatin1Char('-')))
            file += word.left(1).toUpper() + word.mid(1);
        const QUrl url(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/%1.qml").arg(file));
        list.push_back({name, url, {}, std::nullopt, ColorScheme::Light, {}});
        list.push_back({name + QStringLiteral("-dark"), url, {}, std::nullopt, ColorScheme::Dark, {}});
    }
    // The hover tip with and without a shortcut, padded 20 on #F4F5F7.
    list.push_back({QStringLiteral("quick-tip"), view("PreviewTip"),
                    {{QStringLiteral("text"), QStringLiteral("Scroll the script")},
                     {QStringLiteral("shortcut"), QStringLiteral("Ctrl+Alt+P")}},
                    std::nullopt, ColorScheme::Light, {}});
    list.push_back({QStringLiteral("quick-tip-long"), view("PreviewTip"),
                    {{QStringLiteral("text"),
                      QStringLiteral("Lay the board over the whole screen and draw on whatever is there")},
                     {QStringLiteral("shortcut"), QString()}},
                    std::nullopt, ColorScheme::Light, {}});
    // The brand mark at a large size, then at the notch, eyes and look values that change its drawing.
    list.push_back({QStringLiteral("mivo-mark"), view("PreviewMark"), {}, std::nullopt, ColorScheme::Light, {}});
    list.push_back({QStringLiteral("mivo-mark-states"), view("GalleryMarks"), {}, std::nullopt, ColorScheme::Light, {}});

    // The main window on Home in its states, then the Calendar and Recordings sections, on fixture models.
    auto shellAt = [&list](const QString& name, const std::shared_ptr<Fixture>& fixture, const QString& section,
                           double width, double height, ColorScheme scheme) {
        auto* toast = new ToastState(fixture->model.get());
        toast->setStatusLine(fixture->model->statusLine());
        list.push_back({name, view("MainShell"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(fixture->windowModel)},
                         {QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast)},
                         {QStringLiteral("section"), section},
                         {QStringLiteral("width"), width},
                         {QStringLiteral("height"), height}},
                        QSizeF(width, height), scheme, fixture});
    };
    auto shell = [&shellAt](const QString& name, const std::shared_ptr<Fixture>& fixture, const QString& section,
                            double height, ColorScheme scheme = ColorScheme::Light) {
        shellAt(name, fixture, section, 1060, height, scheme);
    };
    // The setup tour's layer over the pages: its start card, each stop's card and the places it points at.
    for (Render& r : tourLayerRenders())
        list.push_back(std::move(r));
    // The shared model: made for "home" and kept for the rest of the run; later pictures open its workspace
    // (each picture's change runs right before it is drawn, in run order).
    const auto shared = populated();
    shell(QStringLiteral("home"), shared, QStringLiteral("home"), 900);
    auto full = populated();
    full->model->googleAccount().setAccount(GoogleAccount{QString::fromLatin1(sampleAccountAddress), QString::fromLatin1(sampleAccountHolder), std::nullopt});
    shell(QStringLiteral("home-full"), full, QStringLiteral("home"), 2000);
    shell(QStringLiteral("home-recording-activity"), recording(), QStringLiteral("home"), 900);
    auto recovery = recording();
    setCaptureState(*recovery, CaptureState::failed(QStringLiteral("The screen stream ended unexpectedly.")));
    setCaptureElapsed(*recovery, 0);
    shell(QStringLiteral("home-recording-recovery"), recovery, QStringLiteral("home"), 900);
    auto noCalendar = base();
    noCalendar->feed->setCalendarAccessGranted(false);
    shell(QStringLiteral("home-no-calendar"), noCalendar, QStringLiteral("home"), 560);
    shell(QStringLiteral("calendar"), shared, QStringLiteral("calendar"), 720);
    shell(QStringLiteral("recordings"), shared, QStringLiteral("recordings"), 560);
    // The Recordings page with the setup tour's sample meeting, when the store can make it.
    auto sample = populated();
    if (MeetingStore* store = sample->model->store().meetingStore())
        if (!store->fetch(SampleMeeting::key) && store->ensureSample())
            sample->model->reloadRecordings();
    shell(QStringLiteral("sample-recordings"), sample, QStringLiteral("recordings"), 560);
    // The sample meeting's page on four tabs, opened from Recordings.
    for (const auto& [tab, word] : {std::pair(WorkspaceTab::Teleprompter, "teleprompter"), std::pair(WorkspaceTab::Files, "files"),
                                    std::pair(WorkspaceTab::Recording, "recording"), std::pair(WorkspaceTab::Summary, "summary")}) {
        shell(QStringLiteral("sample-") + QLatin1String(word), sample, QStringLiteral("recordings"), 900);
        list.back().before = [sample, tab = tab] {
            MeetingStore* store = sample->model->store().meetingStore();
            sample->model->navigation().setCurrentMeeting(store ? store->fetch(SampleMeeting::key) : nullptr);
            if (sample->model->navigation().tab() != tab)
                sample->model->navigation().setTab(tab);
            sample->model->workspace()->refreshNow();
        };
    }
    // Home signed out.
    auto signedOut = populated();
    signedOut->model->googleAccount().setAccount(std::nullopt);
    shell(QStringLiteral("home-signed-out"), signedOut, QStringLiteral("home"), 900);
    // The same Home while the sign-in is under way.
    auto signingIn = populated();
    signingIn->model->googleAccount().setAccount(std::nullopt);
    signingIn->model->googleAccount().seedSigningInForPreview(true);
    shell(QStringLiteral("home-signing-in"), signingIn, QStringLiteral("home"), 900);
    // Home's five newest recordings of the shared model.
    list.push_back({QStringLiteral("home-recent-recordings"), view("PreviewRecentRecordings"),
                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(shared->windowModel)}}, std::nullopt,
                    ColorScheme::Light, shared});
    // Home in the dark appearance: a model of its own set to dark.
    auto dark = populated();
    {
        Settings settings = dark->model->settings();
        settings.followSystemAppearance = false;
        dark->model->setSettings(settings);
        settings.darkMode = true;
        dark->model->setSettings(settings);
    }
    shell(QStringLiteral("home-dark"), dark, QStringLiteral("home"), 900, ColorScheme::Dark);
    // The main pages in a wide and a narrow window.
    shellAt(QStringLiteral("wide-calendar"), populated(), QStringLiteral("calendar"), 1470, 760, ColorScheme::Light);
    shellAt(QStringLiteral("narrow-home"), populated(), QStringLiteral("home"), 820, 900, ColorScheme::Light);
    shellAt(QStringLiteral("narrow-calendar"), populated(), QStringLiteral("calendar"), 820, 700, ColorScheme::Light);
    shellAt(QStringLiteral("narrow-recordings"), populated(), QStringLiteral("recordings"), 820, 560, ColorScheme::Light);
    shellAt(QStringLiteral("narrow-settings"), populated(), QStringLiteral("settings"), 820, 900, ColorScheme::Light);

    // The tray item's quick panel in both appearances, on the shared model.
    const QUrl quick(QStringLiteral("qrc:/qt/qml/Mivo/Window/MenuBarQuick.qml"));
    const QVariantMap panel{{QStringLiteral("model"), QVariant::fromValue<QObject*>(shared->windowModel)}};
    list.push_back({QStringLiteral("menubar"), quick, panel, std::nullopt, ColorScheme::Light, shared});
    list.push_back({QStringLiteral("menubar-dark"), quick, panel, std::nullopt, ColorScheme::Dark, shared});

    // The Home cards about the on-device models: the models still to get (also while offline) and the choice of
    // speech model while neither can write transcripts, the latter also in the panel's warnings.
    auto modelCard = [&list](const QString& name, const std::shared_ptr<Fixture>& fixture, const char* card,
                             ColorScheme scheme = ColorScheme::Light) {
        list.push_back({name, view("PreviewModelCard"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(fixture->windowModel)},
                         {QStringLiteral("card"), QLatin1String(card)}},
                        std::nullopt, scheme, fixture});
    };
    auto started = populated();
    setModelState(*started, SpeechAssets::downloadable);
    modelCard(QStringLiteral("home-getting-started"), started, "getting-started");
    // With the system language model treated as unavailable for this one picture (the flag is set right before
    // it is drawn and put back after), speech installed and no recordings.
    auto noAi = populated();
    noAi->model->recordingsList()->replace({}, {});
    modelCard(QStringLiteral("home-getting-started-no-ai"), noAi, "getting-started");
    list.back().before = [noAi] {
        SummaryService::forceLocalModel = true;
        setModelState(*noAi, SpeechAssets::installed);
    };
    list.back().after = [] { SummaryService::forceLocalModel = false; };
    auto offline = populated();
    setModelState(*offline, SpeechAssets::downloadable, ModelWait::offline(), {OnDeviceModel::speech});
    modelCard(QStringLiteral("home-getting-started-offline"), offline, "getting-started");
    auto choice = populated();
    setModelState(*choice, SpeechAssets::downloadable, std::nullopt, {}, true);
    modelCard(QStringLiteral("home-transcript-choice"), choice, "transcript-choice");
    modelCard(QStringLiteral("home-transcript-choice-dark"), choice, "transcript-choice", ColorScheme::Dark);
    list.push_back({QStringLiteral("menubar-transcript-choice"), quick,
                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(choice->windowModel)}}, std::nullopt,
                    ColorScheme::Light, choice});

    // The status toast: an undo offer, a confirmation and an error, each in both appearances.
    struct ToastRow { const char* name; QString text; bool error; bool undo; };
    const ToastRow toasts[] = {
        {"toast-undo", QStringLiteral("\u201CBrightfold proposal.pdf\u201D removed"), false, true},
        {"toast-copied", QStringLiteral("Transcript copied"), false, false},
        {"toast-error", QStringLiteral("No internet connection"), true, false},
    };
    for (const ToastRow& row : toasts) {
        auto fixture = populated();
        StatusLine* line = fixture->model->statusLine();
        if (row.undo)
            line->offerUndo(row.text, [] {}, [] {});
        else
            line->setStatus(row.error ? StatusMessage::error(row.text) : StatusMessage::ok(row.text));
        auto* toast = new ToastState(fixture->model.get());
        toast->setStatusLine(line);
        const QVariantMap properties{{QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast)}};
        const QString name = QLatin1String(row.name);
        list.push_back({name, view("PreviewToast"), properties, std::nullopt, ColorScheme::Light, fixture});
        list.push_back({name + QStringLiteral("-dark"), view("PreviewToast"), properties, std::nullopt, ColorScheme::Dark, fixture});
    }
    // Home's offer of the tour, after it was skipped.
    for (Render& r : tourOfferRenders())
        list.push_back(std::move(r));
    for (Render& r : analyticsRenders())
        list.push_back(std::move(r));
    for (Render& r : playbackRenders())
        list.push_back(std::move(r));
    for (Render& r : schedulerRenders())
        list.push_back(std::move(r));
    for (Render& r : whiteboardRenders(shared))
        list.push_back(std::move(r));
    for (Render& r : viewerRenders())
        list.push_back(std::move(r));
    for (Render& r : islandRenders())
        list.push_back(std::move(r));
    for (Render& r : onboardingRenders())
        list.push_back(std::move(r));
    for (Render& r : settingsRenders(shared))
        list.push_back(std::move(r));
    for (Render& r : permissionRenders())
        list.push_back(std::move(r));
    for (Render& r : searchRenders())
        list.push_back(std::move(r));
    for (Render& r : workspaceRenders(shared))
        list.push_back(std::move(r));
    inRunOrder(list);
    return list;
}

Summary renderEach(QQmlEngine& engine, const std::vector<Render>& renders, const QString& folder)
{
    Summary summary;
    for (const Render& r : renders) {
        if (r.before)
            r.before();
        if (render(engine, r, folder) == Outcome::Written)
            ++summary.written;
        else
            ++summary.failed;
        if (r.after)
            r.after();
    }
    return summary;
}

int renderAll(const QString& folder, const Options& options)
{
    Theme::shared()->setPreviewMode(true);
    // The fixtures' libraries live in memory.
    MeetingStore::previewMode = true;
    Log::muted = true;
    // Groups sharing a place in the run keep the order they are added in: the drawing checks before the notch
    // sizes, the search marks before the notch rows, the board's frame before the own-preparation row.
    addHomeChecks();
    registerTranscriptChecks();
    registerFindTimeChecks();
    registerAnalyticsChecks();
    registerWhiteboardChecks();
    registerFilesChecks();
    registerSettingsChecks();
    registerOnboardingChecks();
    registerTourChecks();
    SummaryPrepChecks::add();
    registerPlaybackChecks();
    registerSearchChecks();
    registerIslandChecks();
    registerWorkspaceChecks();
    registerTranscriptClosingChecks();
    // Without the folder no picture could be written: the run stops there rather than claim it rendered.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        StandardHandles::writeErr(QStringLiteral("Failed to create the folder ") + QFileInfo(folder).absoluteFilePath() +
                                  QLatin1Char('\n'));
        return 1;
    }

    if (options.groups)
        CheckRunner::verifyBehavior(*options.groups);
    else
        CheckRunner::verifyBehavior();

    // The pictures show one still moment: what the fixtures schedule when the catalogue is made (a toast's
    // hiding, the status line's return to "Ready") must not run out while the pictures before theirs are drawn.
    VirtualTimeSource still(QDateTime::currentDateTime());
    TimeSource::setShared(&still);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    const Summary summary = renderEach(engine, options.renders.value_or(catalogue()), folder);
    if (!options.renders) {
        renderGenie(folder);
        if (crashPromptRender())
            crashPromptRender()(folder);
    }
    TimeSource::setShared(nullptr);
    if (summary.failed > 0)
        StandardHandles::writeErr(QStringLiteral("%1 of %2 previews written\n")
                                      .arg(summary.written)
                                      .arg(summary.written + summary.failed));
    StandardHandles::writeOut(QStringLiteral("Rendered previews to ") + QFileInfo(folder).absoluteFilePath() +
                              QLatin1Char('\n'));
    return 0;
}

bool wanted(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--render-previews"));
}

QString folderArgument(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--render-previews"));
    if (at < 0 || at + 1 >= arguments.size())
        return QStringLiteral("./previews");
    return arguments.at(at + 1);
}

void prepareStillPictures()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

int run(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    prepareStillPictures();
    Log::muted = true;
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(AppVariant::name());
    QGuiApplication::setOrganizationDomain(QStringLiteral("example.mivo"));
    return renderAll(folderArgument(arguments));
}

} // namespace PreviewRenderer
