#include "onboarding/FirstRun.h"

#include "base/LogCategories.h"
#include "preferences/DesktopTexts.h"

#include <QTimer>

using OnboardingSteps::number;

FirstRun::FirstRun(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_access(new AccessState(m_hooks.notifications, this))
{
    connect(m_access, &AccessState::changed, this, &FirstRun::changed);
}

void FirstRun::setFacts(const Facts& facts)
{
    if (facts == m_facts)
        return;
    m_facts = facts;
    emit changed();
}

void FirstRun::setPermissions(Permissions* permissions)
{
    if (m_permissions)
        disconnect(m_permissions, nullptr, this, nullptr);
    m_permissions = permissions;
    if (permissions)
        connect(permissions, &Permissions::changed, this, &FirstRun::changed);
    emit changed();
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
    if (m_hooks.storeStep)
        m_hooks.storeStep(number(target));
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

void FirstRun::signIn()
{
    if (m_hooks.signIn)
        m_hooks.signIn();
}

void FirstRun::runAction(const QString& item)
{
    const auto i = AccessItems::fromId(item);
    if (!i || !m_permissions)
        return;
    const AccessItems::Action a = AccessItems::action(*i, *m_permissions, *m_access);
    switch (a.operation) {
    case AccessItems::Operation::grant:
        if (m_hooks.grant && a.kind)
            m_hooks.grant(*a.kind);
        return;
    case AccessItems::Operation::restart: m_permissions->restart(); return;
    case AccessItems::Operation::showScreenPane:
        if (m_hooks.openPane)
            m_hooks.openPane(SystemSettings::Pane::screenRecording);
        else
            SystemSettings::open(SystemSettings::Pane::screenRecording);
        return;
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
    if (m_hooks.requestCalendarAccess)
        m_hooks.requestCalendarAccess();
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
    if (m_hooks.setAppearance)
        m_hooks.setAppearance(appearance);
}

void FirstRun::finish(bool emailUpdates)
{
    if (m_hooks.finish)
        m_hooks.finish(emailUpdates && !m_facts.email.isEmpty(), m_facts.email);
}

bool FirstRun::setOpensAtLogin(bool on)
{
    if (m_hooks.setOpensAtLogin)
        m_hooks.setOpensAtLogin(on);
    return opensAtLogin();
}

bool FirstRun::opensAtLogin() const { return m_hooks.opensAtLogin && m_hooks.opensAtLogin(); }

void FirstRun::download(const QString& model)
{
    if (m_hooks.download)
        m_hooks.download(model);
}

void FirstRun::allSetShown()
{
    // Called by the card as it is made, which happens while the window works out whether it shows the cards: the
    // models' new state (it changes this run's facts) arrives once that is done, never inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_hooks.allSetShown)
                m_hooks.allSetShown();
        },
        Qt::QueuedConnection);
}
