#include "devtools/SettingsPreviews.h"

#include "core/AppModel.h"
#include "services/ModelSetup.h"
#include "devtools/PreviewFixtures.h"
#include "onboarding/Permissions.h"
#include "preferences/Settings.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"

namespace PreviewRenderer {

std::vector<Render> settingsRenders(const std::shared_ptr<Fixture>& shared)
{
    std::vector<Render> list;
    auto shell = [&list](const QString& name, const std::shared_ptr<Fixture>& fixture, double width, ColorScheme scheme,
                         const QString& reveal = {}) {
        auto* toast = new ToastState(fixture->model.get());
        toast->setStatusLine(fixture->model->statusLine());
        list.push_back({name, view("MainShell"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(fixture->windowModel)},
                         {QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast)},
                         {QStringLiteral("section"), QStringLiteral("settings")},
                         {QStringLiteral("reveal"), reveal},
                         {QStringLiteral("width"), width},
                         {QStringLiteral("height"), 900.0}},
                        QSizeF(width, 900), scheme, fixture});
    };
    auto part = [&list](const QString& name, const std::shared_ptr<Fixture>& fixture, const char* which, QVariantMap more,
                        ColorScheme scheme = ColorScheme::Light) {
        more.insert(QStringLiteral("appModel"), QVariant::fromValue<QObject*>(fixture ? fixture->model.get() : nullptr));
        more.insert(QStringLiteral("part"), QLatin1String(which));
        list.push_back({name, view("PreviewSettings"), more, std::nullopt, scheme, fixture});
    };
    const QVariantMap cardFrame{{QStringLiteral("padding"), 30.0}, {QStringLiteral("frameWidth"), 860.0}};

    // The page in the window, and with a permission to repair.
    shell(QStringLiteral("settings"), shared, 1060, ColorScheme::Light);
    auto repair = populated();
    withoutScreenAndAccessibility(*repair);
    if (Permissions* p = repair->model->permissions().watcher())
        p->seedRepairForPreview(true, true);
    // The permission rows lie below the window's first screen: the picture shows the page scrolled to them.
    shell(QStringLiteral("settings-permission-repair"), repair, 1060, ColorScheme::Light, QStringLiteral("permissionsGroup"));
    // Each tab's groups, 860 points wide with 44 around.
    for (const char* section : {"general", "meetings", "shortcuts", "teleprompter", "privacy"})
        part(QStringLiteral("settings-") + QLatin1String(section), shared, "content",
             {{QStringLiteral("section"), QLatin1String(section)}});
    // The look chooser while it follows the system.
    auto look = base();
    Settings follows = look->model->settings();
    follows.followSystemAppearance = true;
    look->model->setSettings(follows);
    part(QStringLiteral("appearance-picker"), look, "appearance",
         {{QStringLiteral("padding"), 16.0}, {QStringLiteral("frameWidth"), 0.0}});

    // The model group as this build meets it (no system speech model on this desktop, so transcripts wait for
    // Whisper): nothing downloaded yet, while Whisper is made ready, all installed.
    auto models = populated();
    setModelState(*models, SpeechAssets::unsupported, std::nullopt, {}, true);
    part(QStringLiteral("settings-models"), models, "models", cardFrame);
    auto preparing = populated();
    setModelState(*preparing, SpeechAssets::unsupported, std::nullopt, {}, true);
    if (ModelSetup* setup = preparing->model->summaries().modelSetup())
        setup->setPreviewPreparing(QDateTime::currentDateTime().addSecs(-60));
    part(QStringLiteral("settings-models-preparing"), preparing, "models", cardFrame);

    // The Meetings tab's groups, and the transcript-language row without Whisper, in Hindi, in French.
    part(QStringLiteral("settings-recording-screen"), populated(), "content",
         {{QStringLiteral("section"), QStringLiteral("meetings")}, {QStringLiteral("padding"), 30.0}});
    auto needsWhisper = populated();
    setModelState(*needsWhisper, SpeechAssets::unsupported, std::nullopt, {}, true);
    part(QStringLiteral("settings-language-needs-whisper"), needsWhisper, "language", cardFrame);
    auto hindi = populated();
    Settings hi = hindi->model->settings();
    hi.transcriptLanguage = QStringLiteral("hi");
    hindi->model->setSettings(hi);
    part(QStringLiteral("settings-language-hindi"), hindi, "language", cardFrame);
    auto french = populated();
    setModelState(*french, SpeechAssets::unsupported, std::nullopt, {}, true);
    Settings fr = french->model->settings();
    fr.transcriptLanguage = QStringLiteral("fr");
    french->model->setSettings(fr);
    part(QStringLiteral("settings-language-french"), french, "language", cardFrame);

    auto installed = populated();
    setModelState(*installed, SpeechAssets::installed);
    part(QStringLiteral("settings-models-installed"), installed, "models", cardFrame);
    part(QStringLiteral("google-button"), nullptr, "google-button",
         {{QStringLiteral("padding"), 24.0}, {QStringLiteral("frameWidth"), 0.0}});

    // The page in the dark, with the stored look dark.
    auto dark = populated();
    Settings s = dark->model->settings();
    s.followSystemAppearance = false;
    dark->model->setSettings(s);
    s = dark->model->settings();
    s.darkMode = true;
    dark->model->setSettings(s);
    shell(QStringLiteral("settings-dark"), dark, 1060, ColorScheme::Dark);
    return list;
}

} // namespace PreviewRenderer
