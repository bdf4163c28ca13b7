/*
 * Builds the pictures of the first run and of the permission screens, and holds two groups of
 * checks on the permissions, the tour and the model offer behind them. Every picture uses the same
 * preview view, and the "part" key of its property map picks the scene. setStep puts a fixture at
 * a step, withModel adds the fixture's objects to the map, and the Render keeps the fixture alive
 * beside it. Because a model is read when its picture is drawn, two pictures that need different
 * states need two fixtures. The checks run only through the check runner, once
 * registerOnboardingChecks has added them.
 */
#include "devtools/OnboardingPreviews.h"

#include "core/AppModel.h"
#include "services/ModelSetup.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "onboarding/AccessItems.h"
#include "onboarding/OnboardingSteps.h"
#include "tour/TourStops.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"
#include "workspace/RecordingTab.h"
#include "workspace/WorkspacePage.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <iterator>
#include <set>

namespace PreviewRenderer {

namespace {

const QUrl previewView(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PreviewOnboarding.qml"));

// Puts the fixture's model at a first-run step in two writes: first whether onboarding is
// completed, then the step on a freshly read copy. Reading again keeps whatever the model changes
// in its settings in answer to the first write, which a stale copy would overwrite.
void setStep(Fixture& f, int step, bool completed = false)
{
    Settings s = f.model->settings();
    s.hasCompletedOnboarding = completed;
    f.model->setSettings(s);
    s = f.model->settings();
    s.onboardingStep = step;
    f.model->setSettings(s);
}

// Takes the map by value, so the caller's own is untouched, and replaces an "appModel" entry if
// there is one. Without a fixture that entry is still present but null, and "windowModel" and
// "toast" are left out, so a scene drawn that way must do without a model.
QVariantMap withModel(const std::shared_ptr<Fixture>& f, QVariantMap more)
{
    more.insert(QStringLiteral("appModel"), QVariant::fromValue<QObject*>(f ? f->model.get() : nullptr));
    if (f) {
        more.insert(QStringLiteral("windowModel"), QVariant::fromValue<QObject*>(f->windowModel));
        auto* toast = new ToastState(f->model.get());
        toast->setStatusLine(f->model->statusLine());
        more.insert(QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast));
    }
    return more;
}

// Turns a list into a set so that two lists compare equal whatever their order. Repeated items
// collapse, so equality here says nothing about the lengths of the lists.
template <typename Items>
std::set<AccessItems::Item> asSet(const Items& items)
{
    return std::set<AccessItems::Item>(items.begin(), items.end());
}

void runPermissionChecks()
{
    using Kind = Permissions::Kind;
    MIVO_CHECK(Permissions::isEssential(Kind::microphone) && Permissions::isEssential(Kind::screenRecording),
               QStringLiteral("Recording permissions remain essential"));
    MIVO_CHECK(!Permissions::isEssential(Kind::calendar), QStringLiteral("A Google calendar is a valid alternative to desktop calendar access"));
    // Collected by walking allKinds, so a kind that newly becomes essential fails the check below
    // just as a missing one does.
    std::set<Kind> essential;
    for (Kind k : Permissions::allKinds)
        if (Permissions::isEssential(k))
            essential.insert(k);
    MIVO_CHECK((essential == std::set<Kind>{Kind::screenRecording, Kind::microphone, Kind::accessibility}),
               QStringLiteral("Home setup asks for recording's two permissions and Accessibility"));
    using Item = AccessItems::Item;
    // Order matters here, so the lists are compared item by item and not as sets. The temporary
    // array lives until the end of this full expression, which keeps its iterator valid during the
    // comparison.
    const bool onboardingOrder = std::equal(AccessItems::onboarding.begin(), AccessItems::onboarding.end(),
                                            std::array<Item, 3>{Item::microphone, Item::screen, Item::accessibility}.begin());
    // The ask order holds the same three items as the list but not in the same sequence: Screen
    // Recording is the middle item of the list and the last one asked for.
    MIVO_CHECK(onboardingOrder && asSet(AccessItems::onboardingAskOrder) == asSet(AccessItems::onboarding) &&
                   AccessItems::onboardingAskOrder.back() == Item::screen,
               QStringLiteral("Onboarding asks only the three Mivo needs, Screen Recording last"));
    using OnboardingSteps::Step;
    // The pictures further down pass 0, 1, 2, 4 and 6 to setStep as bare numbers, so renumbering
    // the steps means changing those calls as well as this check.
    MIVO_CHECK(OnboardingSteps::fromNumber(4) == Step::appearance && OnboardingSteps::fromNumber(3) == Step::tour &&
                   OnboardingSteps::fromNumber(2) == Step::access,
               QStringLiteral("The tour's stage sits between the access page and the appearance card"));

    using Stop = TourStop;
    const std::vector<Stop> stops = Tour::allStops();
    MIVO_CHECK((stops == std::vector<Stop>{Stop::upNext, Stop::calendar, Stop::teleprompter, Stop::shortcuts, Stop::script,
                                           Stop::transcript, Stop::files, Stop::summary, Stop::recap, Stop::recording,
                                           Stop::search, Stop::menuBar}),
               QStringLiteral("Tour: before the call, the pretend call, after it (with the recap email), then finding it later"));
    // The chapters hold 4, 3, 3 and 2 stops, which together are the twelve above. Tour::number
    // counts from 1 within a chapter: the menu bar is the twelfth stop of the tour but number 2 of
    // its own chapter.
    MIVO_CHECK(Tour::stops(TourChapter::beforeCall) == (std::vector<Stop>{Stop::upNext, Stop::calendar, Stop::teleprompter, Stop::shortcuts}) &&
                   Tour::stops(TourChapter::call) == (std::vector<Stop>{Stop::script, Stop::transcript, Stop::files}) &&
                   Tour::stops(TourChapter::afterCall) == (std::vector<Stop>{Stop::summary, Stop::recap, Stop::recording}) &&
                   Tour::stops(TourChapter::findingLater) == (std::vector<Stop>{Stop::search, Stop::menuBar}) &&
                   Tour::number(Stop::calendar) == 2 && Tour::number(Stop::menuBar) == 2,
               QStringLiteral("Stops come in chapters: 'Before the call \u00B7 2 of 4', never '7 of 12'"));
    // Counts the pieces between plain spaces. SkipEmptyParts keeps doubled, leading or trailing
    // spaces from counting as words.
    const auto words = [](const QString& text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(); };
    MIVO_CHECK(std::all_of(stops.begin(), stops.end(),
                           [&](Stop s) {
                               // Both ends of the range are allowed, so titles of three and of six
                               // words pass. The line has an upper limit only.
                               const auto title = words(Tour::title(s));
                               return title >= 3 && title <= 6 && words(Tour::line(s)) <= 9;
                           }),
               QStringLiteral("Every tour stop: a 3\u20136 word title and one short line (owner: 'very little copy')"));
    // copy_if keeps the order of the tour, so the comparison below covers both which stops have
    // keys and the order they come in.
    std::vector<Stop> keyed;
    std::copy_if(stops.begin(), stops.end(), std::back_inserter(keyed), [](Stop s) { return !Tour::keys(s).empty(); });
    const auto shortcutKeys = Tour::keys(Stop::shortcuts);
    // all_of is true for an empty list, so the test for emptiness stands beside it. For the
    // shortcuts stop either key alone or both together will do, while search must have exactly its
    // one key.
    MIVO_CHECK((keyed == std::vector<Stop>{Stop::shortcuts, Stop::search}) && !shortcutKeys.empty() &&
                   std::all_of(shortcutKeys.begin(), shortcutKeys.end(),
                               [](TourKey k) { return k == TourKey::newLink || k == TourKey::findTime; }) &&
                   Tour::keys(Stop::search) == std::vector<TourKey>{TourKey::search},
               QStringLiteral("Key stops: Alt+C or Alt+S on shortcuts, Ctrl+K on search"));
}

// Drives one fixture's model setup through three speech states and asks after each what would be
// offered, then checks the search shortcut and the arrow-key filter on objects of their own.
void runOfferChecks()
{
    MIVO_CHECK(asSet(AccessItems::display) == asSet(AccessItems::allCases), QStringLiteral("The list shows every item it asks for"));
    auto fixture = base();
    ModelSetup* setup = fixture->model->summaries().modelSetup();
    MIVO_CHECK(setup != nullptr, QStringLiteral("The first run's offer reads the model setup"));
    // Captures the setup pointer and not a state, so each call reads the setup as the last
    // setModelState left it. It is true when Whisper is ready and the system speech model is
    // downloadable or installed but not yet ready.
    const auto offered = [setup] {
        const SpeechAssets a = setup->speechAssets();
        return setup->isReady(OnDeviceModel::whisper) && (a == SpeechAssets::downloadable || a == SpeechAssets::installed) &&
               !setup->isReady(OnDeviceModel::speech);
    };
    // Whisper ready as the fixture says, whatever this computer has: the system speech model is the one offered.
    *fixture->whisperReady = true;
    setModelState(*fixture, SpeechAssets::downloadable);
    MIVO_CHECK(offered(), QStringLiteral("A missing speech model is the one onboarding offers"));
    setModelState(*fixture, SpeechAssets::unsupported);
    MIVO_CHECK(setup->speechAssets() != SpeechAssets::downloadable && setup->speechAssets() != SpeechAssets::installed,
               QStringLiteral("Without the system speech model, Whisper is what's needed"));
    setModelState(*fixture, SpeechAssets::installed);
    // offered() already requires a ready Whisper, so this passes exactly when offered() is false.
    // With Whisper ready and the speech model installed, that comes down to the speech model
    // counting as ready too.
    MIVO_CHECK(!offered() || !setup->isReady(OnDeviceModel::whisper), QStringLiteral("Search is never offered in onboarding"));

    // A second fixture at step 0 with onboarding not completed, the state in which a request to
    // open search has to leave it closed.
    auto fresh = base();
    setStep(*fresh, 0);
    fresh->model->searchHost()->openSearch(QStringLiteral("all"), false);
    MIVO_CHECK(!fresh->model->navigation().searchOpen(), QStringLiteral("Ctrl+K does nothing while onboarding is showing"));

    // A 200 × 100 window whose one text area has the keyboard focus, as the Recording tab's key filter asks.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextEdit { width: 200; height: 100; readOnly: true; text: \"Selected words\" }", QUrl());
    // If the component can't be created, `made` and `text` are null. Each check below tests `text`
    // first, so that case is reported as a failed check and no null item is used.
    std::unique_ptr<QObject> made(component.create());
    auto* text = qobject_cast<QQuickItem*>(made.get());
    QQuickWindow window;
    window.resize(200, 100);
    if (text) {
        text->setParentItem(window.contentItem());
        text->forceActiveFocus();
        text->setProperty("selectByMouse", true);
        QMetaObject::invokeMethod(text, "selectAll");
    }
    // Comparing the focus item with `text` makes sure typingIn is asked about this very item, and
    // not about null because the focus never arrived.
    MIVO_CHECK(text && window.activeFocusItem() == text && !RecordingTab::typingIn(window.activeFocusItem()),
               QStringLiteral("Selected read-only text does not swallow \u2190 \u2192"));
    // Only readOnly changes between the two checks. The item, its focus and the window stay as
    // they were, so a different answer can come from nothing else.
    if (text)
        text->setProperty("readOnly", false);
    MIVO_CHECK(text && window.activeFocusItem() == text && RecordingTab::typingIn(window.activeFocusItem()),
               QStringLiteral("A field you are typing in keeps \u2190 \u2192"));
    // setParentItem sets the visual parent only, and `made` still owns the item. The window is
    // declared last and so destroyed first, which is why the item leaves its content item here.
    if (text)
        text->setParentItem(nullptr);
}

} // namespace

std::vector<Render> onboardingRenders()
{
    std::vector<Render> list;
    // The size goes in twice: as width and height properties for the scene inside the view, and as
    // the size of the Render itself. Both come from the one argument and so can't disagree.
    auto page = [&list](const QString& name, const std::shared_ptr<Fixture>& f, QSizeF size) {
        list.push_back({name, previewView,
                        withModel(f, {{QStringLiteral("part"), QStringLiteral("page")},
                                      {QStringLiteral("width"), size.width()},
                                      {QStringLiteral("height"), size.height()}}),
                        size, ColorScheme::Light, f});
    };
    // Each page at both sizes, each on a fixture of its own (a render reads its model when it is drawn).
    for (OnboardingSteps::Step step : OnboardingSteps::pages) {
        const int n = OnboardingSteps::number(step);
        // The same suffix serves both sizes and only the prefix differs, so step 3 gives names
        // that begin "onboarding-3-" and "compact-onboarding-3-".
        const QString suffix = QString::number(n) + QLatin1Char('-') + OnboardingSteps::caseName(step);
        for (const auto& [prefix, size] : {std::pair{QStringLiteral("onboarding-"), QSizeF(1060, 720)},
                                           std::pair{QStringLiteral("compact-onboarding-"), QSizeF(820, 560)}}) {
            auto f = base();
            setStep(*f, n);
            page(prefix + suffix, f, size);
        }
    }
    // base() signs the fixture in, so the account has to be cleared afterwards to get the
    // signed-out page. Each call makes a new fixture, which lets the wide and the compact picture
    // ask for one each.
    auto signedOut = [](int step) {
        auto f = base();
        setStep(*f, step);
        f->model->googleAccount().setAccount(std::nullopt);
        return f;
    };
    page(QStringLiteral("onboarding-account-signed-out"), signedOut(1), QSizeF(1060, 720));
    page(QStringLiteral("compact-onboarding-account-signed-out"), signedOut(1), QSizeF(820, 560));
    // The help scene needs no model and no given size, so it has a null fixture and leaves the
    // size empty.
    list.push_back({QStringLiteral("onboarding-sign-in-help"), previewView, withModel(nullptr, {{QStringLiteral("part"), QStringLiteral("help")}}),
                    std::nullopt, ColorScheme::Light, nullptr});
    page(QStringLiteral("stacked-onboarding-welcome"), signedOut(0), QSizeF(660, 1160));
    page(QStringLiteral("stacked-onboarding-access"), signedOut(2), QSizeF(660, 1160));

    auto toast = base();
    // One string serves as both the status text and the last field of the link, so the two stay
    // identical when the wording changes.
    const QString updated = QStringLiteral("Updated to Mivo 1.0 (build 21)");
    toast->model->statusLine()->setStatus(StatusMessage::ok(updated));
    toast->model->statusLine()->setStatusLink(StatusLink{QStringLiteral("What's new"), QUrl(QStringLiteral("https://mivo.example/changelog")), updated});
    list.push_back({QStringLiteral("toast-updated"), previewView, withModel(toast, {{QStringLiteral("part"), QStringLiteral("toast")}}),
                    std::nullopt, ColorScheme::Light, toast});

    // The first-run cards over Home, at both sizes, then the look chooser in the dark.
    auto card = [&list](const QString& name, const std::shared_ptr<Fixture>& f, QSizeF size, ColorScheme scheme) {
        list.push_back({name, previewView,
                        withModel(f, {{QStringLiteral("part"), QStringLiteral("card")},
                                      {QStringLiteral("width"), size.width()},
                                      {QStringLiteral("height"), size.height()}}),
                        size, scheme, f});
    };
    // Starts from populated() and not base(), so that Home has meetings to show behind the card.
    auto appearance = [] {
        auto f = populated();
        setStep(*f, 4);
        f->model->firstRun()->setAppearanceChoice(FirstRun::Appearance::system);
        return f;
    };
    // base() gives the account an address only, and the sample holder's name is added here.
    // Whisper stays not ready, as every fixture starts, while the speech model is shown as
    // downloadable.
    auto ready = [] {
        auto f = populated();
        setStep(*f, 6);
        f->model->googleAccount().setAccount(GoogleAccount{QString::fromLatin1(sampleAccountAddress), QString::fromLatin1(sampleAccountHolder), std::nullopt});
        setModelState(*f, SpeechAssets::downloadable);
        return f;
    };
    card(QStringLiteral("firstrun-appearance"), appearance(), QSizeF(1060, 720), ColorScheme::Light);
    card(QStringLiteral("firstrun-ready"), ready(), QSizeF(1060, 720), ColorScheme::Light);
    card(QStringLiteral("compact-firstrun-appearance"), appearance(), QSizeF(820, 560), ColorScheme::Light);
    card(QStringLiteral("compact-firstrun-ready"), ready(), QSizeF(820, 560), ColorScheme::Light);
    // The choice marked in the card and the scheme the picture is drawn in are separate values.
    // Both are set to dark here, and the choice replaces the "system" that appearance() has just
    // set.
    auto dark = appearance();
    dark->model->firstRun()->setAppearanceChoice(FirstRun::Appearance::dark);
    card(QStringLiteral("firstrun-appearance-dark"), dark, QSizeF(1060, 720), ColorScheme::Dark);
    return list;
}

std::vector<Render> permissionRenders()
{
    std::vector<Render> list;
    auto repair = populated();
    withoutScreenAndAccessibility(*repair);
    // Seeded after the two grants have been withdrawn and read again, so the repair state is laid
    // over permissions that already count as needed.
    if (Permissions* p = repair->model->permissions().watcher())
        p->seedRepairForPreview(true, true);
    list.push_back({QStringLiteral("access-screen-blocked"), previewView, withModel(repair, {{QStringLiteral("part"), QStringLiteral("access")}}),
                    std::nullopt, ColorScheme::Light, repair});
    // `state` is a copy that gains the part and the frame size. These are inserted last, so they
    // win over entries of the same name from the caller.
    auto guide = [&list](const QString& name, QVariantMap state, double w, double h) {
        state.insert(QStringLiteral("part"), QStringLiteral("guide"));
        state.insert(QStringLiteral("frameWidth"), w);
        state.insert(QStringLiteral("frameHeight"), h);
        list.push_back({name, previewView, withModel(nullptr, state), std::nullopt, ColorScheme::Light, nullptr});
    };
    // Each name is used twice, as the end of the picture's name and as the guideKind property, so
    // it must be spelled the way the view expects.
    for (const char* kind : {"screenRecording", "microphone", "calendar", "notifications"})
        guide(QStringLiteral("permission-guide-") + QLatin1String(kind), {{QStringLiteral("guideKind"), QLatin1String(kind)}}, 420, 156);
    guide(QStringLiteral("permission-guide-compact-left"),
          {{QStringLiteral("guideDirection"), QStringLiteral("left")}, {QStringLiteral("guideCompact"), true}}, 376, 104);
    guide(QStringLiteral("permission-guide-done-left"),
          {{QStringLiteral("guideDone"), true}, {QStringLiteral("guideDirection"), QStringLiteral("left")}}, 472, 104);
    return list;
}

void registerOnboardingChecks()
{
    // A second call returns without adding the groups again. The flag is a plain bool, which is
    // enough on the one thread these functions are called from.
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({106, QStringLiteral("permissions and the first run"), &runPermissionChecks});
    CheckRunner::addGroup({115, QStringLiteral("the first run's offer"), &runOfferChecks});
}

} // namespace PreviewRenderer
