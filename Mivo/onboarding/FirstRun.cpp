#include "onboarding/FirstRun.h"

#include "onboarding/AllSetRows.h"
#include "onboarding/LoginItem.h"
#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "preferences/DesktopTexts.h"
#include "services/AppSettings.h"
#include "services/GoogleAccountState.h"
#include "services/ModelSetup.h"
#include "services/Notifier.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"

#include <QTimer>

using OnboardingSteps::number;

namespace {
QString firstRunAppearanceName(FirstRun::Appearance a)
{
    switch (a) {
    case FirstRun::Appearance::system: return QStringLiteral("system");
    case FirstRun::Appearance::light: return QStringLiteral("light");
    case FirstRun::Appearance::dark: return QStringLiteral("dark");
    }
    return {};
}
} // namespace

FirstRun::FirstRun(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_access(new AccessState(&m_services.notifier, this))
{
    connect(m_access, &AccessState::changed, this, &FirstRun::changed);
    connect(&m_services.settings, &AppSettings::changed, this, &FirstRun::refresh);
    connect(&m_services.account, &GoogleAccountState::accountChanged, this, &FirstRun::refresh);
    connect(&m_services.account, &GoogleAccountState::isSigningInChanged, this, &FirstRun::refresh);
    connect(&m_services.status, &StatusLine::statusChanged, this, &FirstRun::refresh);
    refresh();
}

void FirstRun::refresh()
{
    const Settings& settings = m_services.settings.current();
    const StatusMessage& status = m_services.status.status();
    const auto& account = m_services.account.account();
    Facts f;
    f.storedStep = settings.onboardingStep;
    f.completed = settings.hasCompletedOnboarding;
    f.replaying = m_replaying;
    f.signedIn = m_services.account.isSignedIn();
    f.signingIn = m_services.account.isSigningIn();
    f.email = account ? account->email : QString();
    f.errorText = status.kind == StatusMessage::Kind::error ? status.text : QString();
    f.calendarAccessGranted = m_permissions && m_permissions->state(Permissions::Kind::calendar) == Permissions::State::granted;
    f.appearance = firstRunAppearanceName(appearanceChoice());
    f.updateEmailsOn = settings.updateEmails;
    f.ownerBuild = m_services.ownerBuild;
    if (const ModelSetup* setup = m_services.summaries.modelSetup())
        f.allSetRows = AllSetRows::rows(*setup);
    if (f == m_facts)
        return;
    m_facts = f;
    emit changed();
}

void FirstRun::setPermissions(Permissions* permissions)
{
    if (m_permissions)
        disconnect(m_permissions, nullptr, this, nullptr);
    m_permissions = permissions;
    if (permissions) {
        connect(permissions, &Permissions::changed, this, &FirstRun::changed);
        connect(permissions, &Permissions::changed, this, &FirstRun::refresh);
        connect(permissions, &Permissions::relaunchFailed, this,
                [this](const QString& why) { m_services.status.setStatus(StatusMessage::error(why)); });
    }
    emit changed();
    refresh();
}

void FirstRun::followModelSetup()
{
    if (ModelSetup* setup = m_services.summaries.modelSetup())
        connect(setup, &ModelSetup::modelsChanged, this, &FirstRun::refresh, Qt::UniqueConnection);
    refresh();
}

void FirstRun::setReplaying(bool replaying)
{
    m_replaying = replaying;
    refresh();
}

bool FirstRun::replayFrom(const QString& stepName)
{
    const auto step = OnboardingSteps::named(stepName);
    if (!step)
        return false;
    m_replaying = true;
    m_services.settings.edit([&](Settings& s) { s.onboardingStep = number(*step); });
    refresh();
    return true;
}

void FirstRun::complete(bool enableNotifications)
{
    if (enableNotifications)
        m_services.notifier.requestPermission();
    // Two changes, each saved, as the first run records its steps.
    m_services.settings.edit([](Settings& s) { s.onboardingStep = number(Step::ready); });
    m_services.settings.edit([](Settings& s) { s.hasCompletedOnboarding = true; });
    setReplaying(false);
}

FirstRun::Appearance FirstRun::appearanceChoice() const
{
    const Settings& settings = m_services.settings.current();
    if (settings.followSystemAppearance)
        return Appearance::system;
    return settings.darkMode ? Appearance::dark : Appearance::light;
}

void FirstRun::setAppearanceChoice(Appearance choice)
{
    m_services.settings.edit([&](Settings& s) { s.followSystemAppearance = choice == Appearance::system; });
    if (choice == Appearance::system)
        return;
    m_services.settings.edit([&](Settings& s) { s.darkMode = choice == Appearance::dark; });
}

int FirstRun::pageIndex() const
{
    switch (step()) {
    case Step::welcome: return 0;
    case Step::account: return 1;
    case Step::access: return 2;
    default: return -1;
    }
}

QString FirstRun::stepTitle() const
{
    switch (step()) {
    case Step::welcome: return QStringLiteral("Meet Mivo");
    case Step::account: return QStringLiteral("Your account");
    case Step::access: return QStringLiteral("Permissions");
    default: return {};
    }
}

QString FirstRun::pageTitle() const
{
    switch (step()) {
    case Step::welcome: return QStringLiteral("You handle the meeting. Mivo handles the rest.");
    case Step::account: return QStringLiteral("Connect your Google account.");
    case Step::access: return QStringLiteral("Allow what Mivo needs.");
    default: return {};
    }
}

QString FirstRun::pageLine() const
{
    switch (step()) {
    case Step::welcome: return QStringLiteral("No bot in your call. ") + DesktopTexts::recordingsStayHere();
    case Step::account: return QStringLiteral("Mivo makes Meet links and finds free times with it.");
    case Step::access: return QStringLiteral("Mivo needs these to record calls and paste links.");
    default: return {};
    }
}

QString FirstRun::stageLabel() const
{
    switch (step()) {
    case Step::welcome: return QStringLiteral("Mivo's mascot with a timeline: before, during and after the call");
    case Step::account:
        return QStringLiteral("Mivo linking to a Google account, and what that turns on: Meet links, finding a time, your meetings");
    case Step::access:
        return QStringLiteral("Microphone, Screen and call audio, and Accessibility, each with what it switches on and an Allow button");
    default: return {};
    }
}

QString FirstRun::progressLabel() const
{
    return QStringLiteral("Step %1 of %2").arg(pageIndex() + 1).arg(OnboardingSteps::pages.size());
}

QString FirstRun::signedInLine() const
{
    return m_facts.email.isEmpty() ? QStringLiteral("Signed in") : QStringLiteral("Signed in as ") + m_facts.email;
}

QVariantList FirstRun::rowsOf(const auto& items) const
{
    QVariantList rows;
    if (!m_permissions)
        return rows;
    for (AccessItems::Item i : items)
        rows.append(AccessItems::row(i, *m_permissions, *m_access));
    return rows;
}

int FirstRun::allowedOf(const auto& items) const
{
    int n = 0;
    if (m_permissions)
        for (AccessItems::Item i : items)
            if (AccessItems::state(i, *m_permissions, *m_access) == Permissions::State::granted)
                ++n;
    return n;
}

QVariantList FirstRun::onboardingRows() const { return rowsOf(AccessItems::onboarding); }
QVariantList FirstRun::displayRows() const { return rowsOf(AccessItems::display); }
int FirstRun::onboardingAllowed() const { return allowedOf(AccessItems::onboarding); }
int FirstRun::displayAllowed() const { return allowedOf(AccessItems::display); }

std::optional<AccessItems::Item> FirstRun::pending() const
{
    if (!m_permissions)
        return std::nullopt;
    for (AccessItems::Item i : AccessItems::onboardingAskOrder)
        if (AccessItems::state(i, *m_permissions, *m_access) != Permissions::State::granted)
            return i;
    return std::nullopt;
}

QString FirstRun::pendingItem() const
{
    const auto p = pending();
    return p ? AccessItems::id(*p) : QString();
}

QString FirstRun::pendingLabel() const
{
    const auto p = pending();
    return p ? QStringLiteral("Allow ") + AccessItems::allowName(*p) : QString();
}

QString FirstRun::pendingSymbol() const
{
    const auto p = pending();
    return p ? AccessItems::allowSymbol(*p) : QString();
}

QString FirstRun::skipCost() const
{
    std::vector<AccessItems::Item> missing;
    if (m_permissions)
        for (AccessItems::Item i : AccessItems::onboarding)
            if (AccessItems::state(i, *m_permissions, *m_access) != Permissions::State::granted)
                missing.push_back(i);
    return AccessItems::skipCost(missing);
}

void FirstRun::store(Step target)
{
    m_services.settings.edit([&](Settings& s) { s.onboardingStep = number(target); });
}

void FirstRun::go(int n)
{
    const Step c = step();
    const Step t = OnboardingSteps::resolve(n, c);
    if (t == c)
        return;
    // The account step's own buttons are the way on: a sign-in, or going on without Google.
    if (number(t) >= number(Step::access) && !m_facts.signedIn && !m_googleDeferred && (c == Step::welcome || c == Step::account))
        return;
    const bool forward = number(c) < number(t);
    if (forward != m_forward) {
        m_forward = forward;
        emit changed();
    }
    store(t);
}

void FirstRun::continueWithoutGoogle()
{
    m_googleDeferred = true;
    forward();
}

void FirstRun::pagesShown()
{
    m_googleDeferred = false;
    if (!m_forward) {
        m_forward = true;
        emit changed();
    }
}

void FirstRun::signIn() { m_services.account.signIn(); }

void FirstRun::runAction(const QString& item)
{
    const auto i = AccessItems::fromId(item);
    if (!i || !m_permissions)
        return;
    const AccessItems::Action a = AccessItems::action(*i, *m_permissions, *m_access);
    switch (a.operation) {
    case AccessItems::Operation::grant:
        if (a.kind)
            emit grantWanted(*a.kind);
        return;
    case AccessItems::Operation::restart: m_permissions->restart(); return;
    case AccessItems::Operation::showScreenPane: SystemSettings::open(SystemSettings::Pane::screenRecording); return;
    case AccessItems::Operation::requestNotifications: m_access->request(); return;
    }
}

void FirstRun::allowPending()
{
    if (const auto p = pending())
        runAction(AccessItems::id(*p));
}

void FirstRun::restart()
{
    if (m_permissions)
        m_permissions->restart();
}

void FirstRun::requestCalendarAccess()
{
    emit grantWanted(Permissions::Kind::calendar);
}

void FirstRun::goFirstRun(int n)
{
    const Step c = step();
    const Step t = OnboardingSteps::resolve(n, c);
    if (t != c)
        store(t);
}

void FirstRun::chooseAppearance(const QString& appearance)
{
    for (Appearance a : {Appearance::system, Appearance::light, Appearance::dark})
        if (firstRunAppearanceName(a) == appearance)
            setAppearanceChoice(a);
}

void FirstRun::finish(bool emailUpdates)
{
    if (emailUpdates && !m_facts.email.isEmpty())
        subscribeToUpdateEmails(m_facts.email);
    complete(false);
}

void FirstRun::subscribeToUpdateEmails(const QString& email)
{
    // The card is gone by the time the service answers: a refusal goes to the status line as well.
    GoogleAccountState* account = &m_services.account;
    StatusLine* status = &m_services.status;
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(account, &GoogleAccountState::updateEmailsChanged, this, [account, status, watch] {
        if (account->updateEmailsBusy())
            return;
        disconnect(*watch);
        if (!account->updateEmailsErrorText().isEmpty())
            status->setStatus(StatusMessage::error(QStringLiteral("Couldn't sign you up for update emails: ") +
                                                   account->updateEmailsErrorText()));
    });
    account->setUpdateEmails(true, email);
    if (!account->updateEmailsBusy())
        emit account->updateEmailsChanged(); // refused at once: report it the same way
}

bool FirstRun::setOpensAtLogin(bool on)
{
    if (!LoginItem::set(on))
        m_services.status.setStatus(StatusMessage::error(DesktopTexts::loginItemRefused()));
    return opensAtLogin();
}

bool FirstRun::opensAtLogin() const { return LoginItem::enabled(); }

void FirstRun::download(const QString& raw)
{
    const auto model = OnDeviceModels::fromRawValue(raw);
    if (ModelSetup* setup = m_services.summaries.modelSetup(); setup && model)
        setup->download(*model);
}

void FirstRun::allSetShown()
{
    // Called by the card as it is made, which happens while the window works out whether it shows the cards: the
    // models' new state (it changes this run's facts) arrives once that is done, never inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QPointer<FirstRun> self(this);
            m_services.summaries.refreshModelStatus([self] {
                if (self)
                    self->startNeededDownloads();
            });
        },
        Qt::QueuedConnection);
}

void FirstRun::startNeededDownloads()
{
    ModelSetup* setup = m_services.summaries.modelSetup();
    if (MeetingStore::previewMode || m_services.previewMode || !setup)
        return;
    AllSetRows::startNeeded(*setup);
}
