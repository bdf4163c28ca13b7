#include "onboarding/AllSetRows.h"

#include "base/LogCategories.h"
#include "preferences/DesktopTexts.h"
#include "services/ModelSetup.h"
#include "services/ModelsList.h"

#include <iterator>

namespace {
// The card's titles and the taglines of its model rows.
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
QString allSetKindName(ModelRowState::Kind k)
{
    static const char* const names[] = {"ready", "downloading", "preparing", "waiting", "unavailable", "download"};
    static_assert(std::size(names) == size_t(ModelRowState::Kind::download) + 1);
    return QLatin1String(names[size_t(k)]);
}

bool speechAssetsObtainable(const ModelSetup& setup)
{
    return setup.speechAssets() == SpeechAssets::installed || setup.speechAssets() == SpeechAssets::downloadable;
}
} // namespace

std::vector<OnDeviceModel> AllSetRows::models(const ModelSetup& setup)
{
    std::vector<OnDeviceModel> list;
    for (OnDeviceModel m : {OnDeviceModel::speech, OnDeviceModel::summaries, OnDeviceModel::whisper, OnDeviceModel::search}) {
        if (setup.isReady(m) || setup.rowState(m).kind == ModelRowState::Kind::unavailable)
            continue;
        if (m == OnDeviceModel::speech && !speechAssetsObtainable(setup))
            continue;
        // This desktop has no system language model, so the local summary model is always the one offered.
        list.push_back(m);
    }
    return list;
}

QVariantList AllSetRows::rows(const ModelSetup& setup)
{
    QVariantList rows;
    for (OnDeviceModel m : models(setup)) {
        const ModelRowState st = setup.rowState(m);
        QString size = OnDeviceModels::byteCount(OnDeviceModels::downloadBytes(m));
        const ModelsList::Notice terms = ModelsList::notice(m, st.kind);
        rows.append(QVariantMap{
            {QStringLiteral("id"), OnDeviceModels::rawValue(m)},
            {QStringLiteral("title"), allSetTitle(m)},
            {QStringLiteral("line"), OnDeviceModels::modelName(m) + allSetTagline(m) + size},
            {QStringLiteral("kind"), allSetKindName(st.kind)},
            {QStringLiteral("text"), st.kind == ModelRowState::Kind::preparing ? QStringLiteral("Optimising for ") + DesktopTexts::thisComputer()
                                                                              : st.text},
            {QStringLiteral("fraction"), st.fraction.value_or(0.0)},
            {QStringLiteral("since"), st.since},
            {QStringLiteral("notice"), terms.text},
            {QStringLiteral("noticeAddress"), terms.address}});
    }
    return rows;
}

void AllSetRows::startNeeded(ModelSetup& setup)
{
    std::set<OnDeviceModel> requested = setup.requestedModels();
    bool added = false;
    for (OnDeviceModel m : {OnDeviceModel::speech, OnDeviceModel::summaries, OnDeviceModel::whisper}) {
        if (m == OnDeviceModel::speech && !speechAssetsObtainable(setup))
            continue;
        if (setup.isReady(m) || requested.count(m) || setup.isDownloading(m))
            continue;
        requested.insert(m);
        added = true;
        qCInfo(lcModels).noquote() << OnDeviceModels::rawValue(m) + QStringLiteral(" requested");
    }
    if (!added)
        return;
    setup.setRequestedModels(requested);
    setup.continueModelSetup();
}
