// The application model: the first run's model and its operations (steps, appearance, login item, the
// all-set card's downloads, the developer step argument).
#include "core/AppModel.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"
#include "services/ModelSetup.h"
#include "services/ModelsList.h"
#include "library/MeetingStore.h"
#include "platform/Autostart.h"
#include "preferences/DesktopTexts.h"
#include "summaries/SummaryService.h"

#include <QPointer>
#include <iterator>

namespace {
QString appearanceName(AppModel::Appearance a)
{
    switch (a) {
    case AppModel::Appearance::system: return QStringLiteral("system");
    case AppModel::Appearance::light: return QStringLiteral("light");
    case AppModel::Appearance::dark: return QStringLiteral("dark");
    }
    return {};
}

// The all-set card's titles and the taglines of its model rows.
QString allSetTitle(OnDeviceModel m)
{
    switch (m) {
    case OnDeviceModel::speech: return QStringLiteral("Transcripts");
    case OnDeviceModel::whisper: return QStringLiteral("Clearer transcripts");
    case OnDeviceModel::summaries: return QStringLiteral("Summaries");
    case OnDeviceModel::search: return QStringLiteral("Search by meaning");
    }
    return {};
}

QString allSetTagline(OnDeviceModel m)
{
    switch (m) {
    case OnDeviceModel::speech: return QStringLiteral(". Writes down your calls. ");
    case OnDeviceModel::whisper: return QStringLiteral(". Clearer with accents and names. ");
    case OnDeviceModel::summaries: return QStringLiteral(". Writes summaries and follow-ups. ");
    case OnDeviceModel::search: return QStringLiteral(". Finds calls by meaning. ");
    }
    return {};
}

// The row states by name, in the order of ModelRowState::Kind.
QString rowKindName(ModelRowState::Kind k)
{
    static const char* const names[] = {"ready", "downloading", "preparing", "waiting", "unavailable", "download"};
    static_assert(std::size(names) == size_t(ModelRowState::Kind::download) + 1);
    return QLatin1String(names[size_t(k)]);
}
} // namespace

void AppModel::makeFirstRun()
{
    QPointer<AppModel> self(this);
    FirstRun::Hooks h;
    h.storeStep = [self](int step) {
        if (!self)
            return;
        Settings s = self->settings();
        s.onboardingStep = step;
        self->setSettings(s);
    };
    h.signIn = [self] {
        if (self)
            self->signIn();
    };
    h.grant = [self](Permissions::Kind kind) {
        if (self)
            self->grant(kind);
    };
    h.requestCalendarAccess = [self] {
        if (self)
            self->grant(Permissions::Kind::calendar);
    };
    h.setAppearance = [self](const QString& name) {
        if (!self)
            return;
        for (Appearance a : {Appearance::system, Appearance::light, Appearance::dark})
            if (appearanceName(a) == name)
                self->setAppearanceChoice(a);
    };
    h.finish = [self](bool subscribe, const QString& email) {
        if (!self)
            return;
        if (subscribe) {
            // The card is gone by the time the service answers: a refusal goes to the status line as well.
            GoogleAccountState* account = self->m_googleAccount.get();
            auto watch = std::make_shared<QMetaObject::Connection>();
            *watch = connect(account, &GoogleAccountState::updateEmailsChanged, self, [self, account, watch] {
                if (account->updateEmailsBusy())
                    return;
                disconnect(*watch);
                if (self && !account->updateEmailsErrorText().isEmpty())
                    self->setStatus(StatusMessage::error(QStringLiteral("Couldn't sign you up for update emails: ") +
                                                         account->updateEmailsErrorText()));
            });
            self->setUpdateEmails(true, email);
            if (!account->updateEmailsBusy())
                emit account->updateEmailsChanged(); // refused at once: report it the same way
        }
        self->completeOnboarding(false);
    };
    h.setOpensAtLogin = [self](bool on) {
        if (self && !self->setOpensAtLogin(on))
            self->setStatus(StatusMessage::error(DesktopTexts::loginItemRefused()));
        return Autostart::enabled(AppVariant::bundleIdentifier());
    };
    h.opensAtLogin = [] { return Autostart::enabled(AppVariant::bundleIdentifier()); };
    h.download = [self](const QString& raw) {
        if (!self)
            return;
        const auto model = OnDeviceModels::fromRawValue(raw);
        if (ModelSetup* setup = self->summaries().modelSetup(); setup && model)
            setup->download(*model);
    };
    h.allSetShown = [self] {
        if (!self)
            return;
        self->summaries().refreshModelStatus([self] {
            if (self)
                self->startNeededDownloads();
        });
    };
    h.notifications.check = [self](std::function<void(Permissions::State)> done) {
        if (!self)
            return;
        self->notifier().authorization([done = std::move(done)](Notifier::Permission p) {
            done(p == Notifier::Permission::granted  ? Permissions::State::granted
                 : p == Notifier::Permission::denied ? Permissions::State::denied
                                                     : Permissions::State::needed);
        });
    };
    h.notifications.ask = [self](std::function<void()> done) {
        if (!self)
            return;
        self->notifier().requestPermission();
        done();
    };
    m_firstRun = new FirstRun(std::move(h), this);
    if (!m_options.previewMode) {
        // The shared guide reads this model's permission states and notification answer.
        PermissionGuide::Hooks g;
        g.granted = [self](PermissionGuide::Kind kind) {
            Permissions* watcher = self ? self->permissions().watcher() : nullptr;
            const auto k = Permissions::kindFrom(PermissionGuide::rawValue(kind));
            return watcher && k && watcher->state(*k) == Permissions::State::granted;
        };
        g.notificationsAllowed = [self](std::function<void(bool)> done) {
            if (self)
                self->notifier().authorization([done = std::move(done)](Notifier::Permission p) { done(p == Notifier::Permission::granted); });
        };
        PermissionGuide::shared().setHooks(std::move(g));
    }
    m_firstRun->setPermissions(permissions().watcher());
    connect(this, &AppModel::settingsChanged, this, &AppModel::updateFirstRun);
    connect(this, &AppModel::accountChanged, this, &AppModel::updateFirstRun);
    connect(this, &AppModel::isSigningInChanged, this, &AppModel::updateFirstRun);
    connect(m_statusLine, &StatusLine::statusChanged, this, &AppModel::updateFirstRun);
    if (Permissions* watcher = permissions().watcher()) {
        connect(watcher, &Permissions::changed, this, &AppModel::updateFirstRun);
        connect(watcher, &Permissions::relaunchFailed, this, [this](const QString& why) { setStatus(StatusMessage::error(why)); });
    }
    connect(this, &AppModel::servicesAttached, this, [this] {
        if (ModelSetup* setup = summaries().modelSetup())
            connect(setup, &ModelSetup::modelsChanged, this, &AppModel::updateFirstRun, Qt::UniqueConnection);
        updateFirstRun();
    });
    updateFirstRun();
}

void AppModel::updateFirstRun()
{
    if (!m_firstRun)
        return;
    FirstRun::Facts f;
    f.storedStep = settings().onboardingStep;
    f.completed = settings().hasCompletedOnboarding;
    f.replaying = m_isReplayingOnboarding;
    f.signedIn = isSignedIn();
    f.signingIn = isSigningIn();
    f.email = account() ? account()->email : QString();
    f.errorText = status().kind == StatusMessage::Kind::error ? status().text : QString();
    const Permissions* watcher = permissions().watcher();
    f.calendarAccessGranted = watcher && watcher->state(Permissions::Kind::calendar) == Permissions::State::granted;
    f.appearance = appearanceName(appearanceChoice());
    f.updateEmailsOn = settings().updateEmails;
    f.ownerBuild = m_options.ownerBuild;
    if (ModelSetup* setup = summaries().modelSetup()) {
        for (OnDeviceModel m : allSetModels()) {
            const ModelRowState st = setup->rowState(m);
            QString size = OnDeviceModels::byteCount(OnDeviceModels::downloadBytes(m));
            const ModelsList::Notice terms = ModelsList::notice(m, st.kind);
            f.allSetRows.append(QVariantMap{
                {QStringLiteral("id"), OnDeviceModels::rawValue(m)},
                {QStringLiteral("title"), allSetTitle(m)},
                {QStringLiteral("line"), OnDeviceModels::modelName(m) + allSetTagline(m) + size},
                {QStringLiteral("kind"), rowKindName(st.kind)},
                {QStringLiteral("text"), st.kind == ModelRowState::Kind::preparing ? QStringLiteral("Optimising for ") + DesktopTexts::thisComputer()
                                                                                  : st.text},
                {QStringLiteral("fraction"), st.fraction.value_or(0.0)},
                {QStringLiteral("since"), st.since},
                {QStringLiteral("notice"), terms.text},
                {QStringLiteral("noticeAddress"), terms.address}});
        }
    }
    m_firstRun->setFacts(f);
}

void AppModel::goFirstRun(int step) { m_firstRun->goFirstRun(step); }

AppModel::Appearance AppModel::appearanceChoice() const
{
    if (settings().followSystemAppearance)
        return Appearance::system;
    return settings().darkMode ? Appearance::dark : Appearance::light;
}

void AppModel::setAppearanceChoice(Appearance choice)
{
    // Each change saved on its own; choosing the system keeps the fixed look for a later return to it.
    Settings follow = settings();
    follow.followSystemAppearance = choice == Appearance::system;
    setSettings(follow);
    if (choice == Appearance::system)
        return;
    Settings dark = settings();
    dark.darkMode = choice == Appearance::dark;
    setSettings(dark);
}

bool AppModel::setOpensAtLogin(bool on)
{
    if (!Autostart::setEnabled(DesktopEntry::application(), on)) {
        qCInfo(lcApp).noquote() << QStringLiteral("login item: the autostart entry could not be ") +
                                       (on ? QStringLiteral("written") : QStringLiteral("removed"));
        return false;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("login item: %1, status %2")
                                   .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                                   .arg(Autostart::enabled(AppVariant::bundleIdentifier()) ? 1 : 0);
    return true;
}

std::vector<OnDeviceModel> AppModel::allSetModels() const
{
    std::vector<OnDeviceModel> list;
    ModelSetup* setup = summaries().modelSetup();
    if (!setup)
        return list;
    for (OnDeviceModel m : {OnDeviceModel::speech, OnDeviceModel::summaries, OnDeviceModel::whisper, OnDeviceModel::search}) {
        if (setup->isReady(m) || setup->rowState(m).kind == ModelRowState::Kind::unavailable)
            continue;
        if (m == OnDeviceModel::speech && setup->speechAssets() != SpeechAssets::installed &&
            setup->speechAssets() != SpeechAssets::downloadable)
            continue;
        // This desktop has no system language model, so the local summary model is always the one offered.
        list.push_back(m);
    }
    return list;
}

void AppModel::startNeededDownloads()
{
    ModelSetup* setup = summaries().modelSetup();
    if (MeetingStore::previewMode || m_options.previewMode || !setup)
        return;
    std::set<OnDeviceModel> requested = setup->requestedModels();
    bool added = false;
    for (OnDeviceModel m : {OnDeviceModel::speech, OnDeviceModel::summaries, OnDeviceModel::whisper}) {
        if (m == OnDeviceModel::speech && setup->speechAssets() != SpeechAssets::installed &&
            setup->speechAssets() != SpeechAssets::downloadable)
            continue;
        if (setup->isReady(m) || requested.count(m) || setup->isDownloading(m))
            continue;
        requested.insert(m);
        added = true;
        qCInfo(lcModels).noquote() << OnDeviceModels::rawValue(m) + QStringLiteral(" requested");
    }
    if (!added)
        return;
    setup->setRequestedModels(requested);
    setup->continueModelSetup();
}

void AppModel::showPermissionGuideDemo(const QString& raw)
{
    const PermissionGuide::Kind kind = PermissionGuide::kindFrom(raw).value_or(PermissionGuide::Kind::screenRecording);
    for (SystemSettings::Pane pane : {SystemSettings::Pane::accessibility, SystemSettings::Pane::contacts,
                                      SystemSettings::Pane::screenRecording, SystemSettings::Pane::microphone,
                                      SystemSettings::Pane::calendar, SystemSettings::Pane::notifications})
        if (SystemSettings::name(pane) == PermissionGuide::rawValue(kind))
            SystemSettings::open(pane);
    PermissionGuide::shared().show(kind, true);
}

bool AppModel::applyOnboardingStep(const QString& name)
{
    const auto step = OnboardingSteps::named(name);
    if (!step)
        return false;
    m_isReplayingOnboarding = true;
    Settings s = settings();
    s.onboardingStep = OnboardingSteps::number(*step);
    setSettings(s);
    updateFirstRun();
    return true;
}
