#pragma once
// What the first run's pages and cards show and do: the stored step and whether the first run is over (or
// replayed), the account, the status line's error, the permission watcher, the notification state and the
// all-set card's models. It reads the services it is handed, follows their signals and writes the settings
// record itself; the main window shows the pages while `showsPages` and the cards over the application while
// `showsCards`.
//
//     FirstRun run({.settings = settings, .status = status, .account = account, .notifier = notifier,
//                   .summaries = summaries});
//     run.setPermissions(watcher);   // the access rows' states
//     connect(&run, &FirstRun::grantWanted, ...);  // a row's permission, asked for the application's way
//     run.forward();                 // a page's main button: the next step, unless the account step refuses
//
// Moves between steps follow OnboardingSteps::resolve; the pages' move to access and beyond is refused while
// nobody signed in and the user did not choose to go on without Google during this showing of the pages.
//
// Thread rule: main thread only.
#include "onboarding/AccessItems.h"
#include "onboarding/AccessState.h"
#include "onboarding/OnboardingSteps.h"
#include "onboarding/Permissions.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppSettings;
class GoogleAccountState;
class Notifier;
class StatusLine;
class SummaryServicing;

class FirstRun : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(int step READ stepNumber NOTIFY changed)
    Q_PROPERTY(QString stepName READ stepName NOTIFY changed)
    // The pages show while the first run is not over (or is replayed) and the step is a page.
    Q_PROPERTY(bool showsPages READ showsPages NOTIFY changed)
    // The cards show over the application on the appearance and ready steps of such a first run.
    Q_PROPERTY(bool showsCards READ showsCards NOTIFY changed)
    // The window draws light up to the tour, and in the chosen appearance from the appearance step on.
    Q_PROPERTY(bool forcesLight READ forcesLight NOTIFY changed)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY changed)
    Q_PROPERTY(QString stepTitle READ stepTitle NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(QString pageLine READ pageLine NOTIFY changed)
    Q_PROPERTY(QString stageLabel READ stageLabel NOTIFY changed)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY changed)
    Q_PROPERTY(bool forwardMove READ forwardMove NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY changed)
    Q_PROPERTY(QString signedInLine READ signedInLine NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool calendarAccessGranted READ calendarAccessGranted NOTIFY changed)
    // The access rows: the first run's list and the full list, each a list of AccessItems::row maps.
    Q_PROPERTY(QVariantList onboardingRows READ onboardingRows NOTIFY changed)
    Q_PROPERTY(QVariantList displayRows READ displayRows NOTIFY changed)
    Q_PROPERTY(int onboardingAllowed READ onboardingAllowed NOTIFY changed)
    Q_PROPERTY(int displayAllowed READ displayAllowed NOTIFY changed)
    // The access step's buttons: the next item to allow (empty when all are), its label and symbol, the relaunch.
    Q_PROPERTY(QString pendingItem READ pendingItem NOTIFY changed)
    Q_PROPERTY(QString pendingLabel READ pendingLabel NOTIFY changed)
    Q_PROPERTY(QString pendingSymbol READ pendingSymbol NOTIFY changed)
    Q_PROPERTY(bool relaunchNeeded READ relaunchNeeded NOTIFY changed)
    Q_PROPERTY(QString skipCost READ skipCost NOTIFY changed)
    // "system", "light" or "dark".
    Q_PROPERTY(QString appearance READ appearance NOTIFY changed)
    Q_PROPERTY(bool offersLoginItem READ offersLoginItem NOTIFY changed)
    Q_PROPERTY(bool offersUpdateEmails READ offersUpdateEmails NOTIFY changed)
    Q_PROPERTY(QString updateEmailsLine READ updateEmailsLine NOTIFY changed)
    // The on-device models still worth downloading, each {id, title, line, kind, text, fraction, since, notice,
    // noticeAddress} (the terms the model comes under, where it has any).
    Q_PROPERTY(QVariantList allSetRows READ allSetRows NOTIFY changed)
    Q_PROPERTY(AccessState* access READ access CONSTANT)

public:
    using Step = OnboardingSteps::Step;

    enum class Appearance { system, light, dark };

    // What the first run reads and calls; none of it is owned, all of it outlives the object.
    struct Services {
        // The step, the finished first run, the appearance and the update e-mails' switch.
        AppSettings& settings;
        // Its error shows on the pages; refusals are reported there.
        StatusLine& status;
        GoogleAccountState& account;
        // The notification row's permission and the one asked for at the end.
        Notifier& notifier;
        // The all-set card's models (its model setup, attached later) and their fresh state.
        SummaryServicing& summaries;
        bool ownerBuild = false;
        // A developer model starts no downloads.
        bool previewMode = false;
    };

    explicit FirstRun(Services services, QObject* parent = nullptr);

    // The watcher whose states the access rows show (none while the permissions are a stand-in); a relaunch it
    // could not make is reported on the status line.
    void setPermissions(Permissions* permissions);
    [[nodiscard]] Permissions* permissions() const { return m_permissions; }
    // Follows the model setup the summary service has now (the services were attached).
    void followModelSetup();
    // Reads the services again.
    void refresh();

    // A replay shows the first run although it is over; its end ends the replay.
    [[nodiscard]] bool replaying() const { return m_replaying; }
    void setReplaying(bool replaying);
    // The developer step argument: replays the first run from the named step; false when the name is no step.
    bool replayFrom(const QString& stepName);
    // The end of the first run or of the setup tour: asks for notifications when told, records the ready step
    // and the finished first run (two saved changes), and ends a replay.
    void complete(bool enableNotifications);
    [[nodiscard]] Appearance appearanceChoice() const;
    // Each change saved on its own; choosing the system keeps the fixed look for a later return to it.
    void setAppearanceChoice(Appearance choice);

    [[nodiscard]] Step step() const { return OnboardingSteps::current(m_facts.storedStep); }
    [[nodiscard]] int stepNumber() const { return OnboardingSteps::number(step()); }
    [[nodiscard]] QString stepName() const { return OnboardingSteps::caseName(step()); }
    [[nodiscard]] bool showing() const { return !m_facts.completed || m_facts.replaying; }
    [[nodiscard]] bool showsPages() const { return showing() && OnboardingSteps::isPage(step()); }
    [[nodiscard]] bool showsCards() const { return showing() && (step() == Step::appearance || step() == Step::ready); }
    [[nodiscard]] bool forcesLight() const { return showing() && OnboardingSteps::number(step()) <= OnboardingSteps::number(Step::tour); }
    [[nodiscard]] int pageIndex() const;
    [[nodiscard]] QString stepTitle() const;
    [[nodiscard]] QString pageTitle() const;
    [[nodiscard]] QString pageLine() const;
    [[nodiscard]] QString stageLabel() const;
    [[nodiscard]] QString progressLabel() const;
    [[nodiscard]] bool forwardMove() const { return m_forward; }
    [[nodiscard]] bool signedIn() const { return m_facts.signedIn; }
    [[nodiscard]] bool signingIn() const { return m_facts.signingIn; }
    [[nodiscard]] QString signedInLine() const;
    [[nodiscard]] QString email() const { return m_facts.email; }
    [[nodiscard]] QString errorText() const { return m_facts.errorText; }
    [[nodiscard]] bool calendarAccessGranted() const { return m_facts.calendarAccessGranted; }
    [[nodiscard]] QVariantList onboardingRows() const;
    [[nodiscard]] QVariantList displayRows() const;
    [[nodiscard]] int onboardingAllowed() const;
    [[nodiscard]] int displayAllowed() const;
    [[nodiscard]] QString pendingItem() const;
    [[nodiscard]] QString pendingLabel() const;
    [[nodiscard]] QString pendingSymbol() const;
    [[nodiscard]] bool relaunchNeeded() const { return m_permissions && m_permissions->screenRecordingNeedsRelaunch(); }
    [[nodiscard]] QString skipCost() const;
    [[nodiscard]] QString appearance() const { return m_facts.appearance; }
    [[nodiscard]] bool offersLoginItem() const { return !m_facts.ownerBuild; }
    [[nodiscard]] bool offersUpdateEmails() const { return !m_facts.email.isEmpty() && !m_facts.updateEmailsOn; }
    [[nodiscard]] QString updateEmailsLine() const { return QStringLiteral("Sent only to ") + m_facts.email + QLatin1Char('.'); }
    [[nodiscard]] QVariantList allSetRows() const { return m_facts.allSetRows; }
    [[nodiscard]] AccessState* access() const { return m_access; }
    [[nodiscard]] std::optional<AccessItems::Item> pending() const;

    // A page's move to the stored number `n` (the current number plus or minus one); refused as described above.
    Q_INVOKABLE void go(int n);
    Q_INVOKABLE void forward() { go(stepNumber() + 1); }
    Q_INVOKABLE void back() { go(stepNumber() - 1); }
    // "Continue with email" and the sign-in help's continue: on without Google.
    Q_INVOKABLE void continueWithoutGoogle();
    // A new showing of the pages: forward again and Google not yet deferred.
    Q_INVOKABLE void pagesShown();
    Q_INVOKABLE void signIn();
    // The button of an access row, by item id.
    Q_INVOKABLE void runAction(const QString& item);
    Q_INVOKABLE void allowPending();
    Q_INVOKABLE void restart();
    Q_INVOKABLE void requestCalendarAccess();
    // The cards' move: never refused for lack of a sign-in.
    Q_INVOKABLE void goFirstRun(int n);
    Q_INVOKABLE void chooseAppearance(const QString& appearance);
    Q_INVOKABLE void finish(bool emailUpdates);
    // The login switch: answers the state to show afterwards.
    Q_INVOKABLE bool setOpensAtLogin(bool on);
    Q_INVOKABLE bool opensAtLogin() const;
    Q_INVOKABLE void download(const QString& model);
    // The all-set card came on screen: the models' state is read again and the needed downloads start, from the
    // event loop, after the making of the card that told.
    Q_INVOKABLE void allSetShown();

signals:
    void changed();
    // An access row's permission (or the calendars) is to be asked for: the application's request, which adds
    // the calendar service's and the address books' own asking to the watcher's.
    void grantWanted(Permissions::Kind kind);

private:
    struct Facts {
        qint64 storedStep = 0;
        bool completed = false;
        bool replaying = false;
        bool signedIn = false;
        bool signingIn = false;
        QString email;
        QString errorText;
        bool calendarAccessGranted = false;
        QString appearance = QStringLiteral("system");
        bool updateEmailsOn = false;
        bool ownerBuild = false;
        QVariantList allSetRows;
        bool operator==(const Facts&) const = default;
    };

    [[nodiscard]] QVariantList rowsOf(const auto& items) const;
    [[nodiscard]] int allowedOf(const auto& items) const;
    void store(Step target);
    void subscribeToUpdateEmails(const QString& email);
    void startNeededDownloads();

    Services m_services;
    Facts m_facts;
    QPointer<Permissions> m_permissions;
    AccessState* m_access;
    bool m_forward = true;
    bool m_googleDeferred = false;
    bool m_replaying = false;
};
