#pragma once
// The search controller's state that the application model reads and writes, and its refresh (LibrarySearch over
// the search engine; a stand-in or a fake otherwise).
//
// Thread rule: main thread only.
#include <QString>
#include <optional>

class MeetingSearch;

class SearchServicing {
public:
    virtual ~SearchServicing() = default;
    QString query;
    QString kind = QStringLiteral("all");
    bool peopleMode = false;
    std::optional<QString> scopeKey;
    std::optional<QString> scopeTitle;
    [[nodiscard]] virtual bool ready() const = 0;
    [[nodiscard]] virtual bool busy() const = 0;
    virtual void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) = 0;
    // The embedding model, as the model setup reads and drives it (no search engine: never installed).
    [[nodiscard]] virtual bool modelInstalled() const { return false; }
    [[nodiscard]] virtual bool downloadingModel() const { return false; }
    [[nodiscard]] virtual std::optional<double> modelFraction() const { return std::nullopt; }
    virtual void pause(bool evenDownload) {}
    // The search controller that runs queries and publishes hits; none without a search engine.
    [[nodiscard]] virtual MeetingSearch* engine() { return nullptr; }
};
