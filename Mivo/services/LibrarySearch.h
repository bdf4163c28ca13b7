#pragma once
// The application's search controller behind the model's search seam: the model's query, kind, people mode and
// scope are handed to the one MeetingSearch before each refresh, and a refresh indexes the model's library.
//
// Thread rule: main thread only.
#include "services/SearchServicing.h"
#include "search/MeetingSearch.h"

#include <memory>

class MeetingStore;

class LibrarySearch final : public SearchServicing {
public:
    LibrarySearch();
    // Tests: the index file and model folder of their own.
    explicit LibrarySearch(MeetingSearch::Options options);
    ~LibrarySearch() override;

    // The library it indexes; set once the store exists (the search is made first).
    void setStore(MeetingStore* store) { m_store = store; }
    [[nodiscard]] MeetingSearch& controller() { return *m_search; }

    [[nodiscard]] bool ready() const override;
    [[nodiscard]] bool busy() const override;
    void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) override;
    [[nodiscard]] bool modelInstalled() const override;
    [[nodiscard]] bool downloadingModel() const override;
    // The download's progress while the model downloads; none otherwise (the indexing's own fraction is not it).
    [[nodiscard]] std::optional<double> modelFraction() const override;
    void pause(bool evenDownload) override;
    [[nodiscard]] MeetingSearch* engine() override { return m_search.get(); }

private:
    void handOver();
    std::unique_ptr<MeetingSearch> m_search;
    MeetingStore* m_store = nullptr;
};
