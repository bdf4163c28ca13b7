#pragma once
// The application's search controller behind the model's search seam: the model's query, kind, people mode and
// scope are handed to the one MeetingSearch before each refresh, and a refresh indexes the model's library.
//
// Thread rule: main thread only.
#include "core/Services.h"

#include <memory>

class MeetingSearch;
class MeetingStore;

class LibrarySearch final : public SearchServicing {
public:
    LibrarySearch();
    ~LibrarySearch() override;

    // The library it indexes; set once the store exists (the search is made first).
    void setStore(MeetingStore* store) { m_store = store; }
    [[nodiscard]] MeetingSearch& controller() { return *m_search; }

    [[nodiscard]] bool ready() const override;
    [[nodiscard]] bool busy() const override;
    void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) override;

private:
    void handOver();
    std::unique_ptr<MeetingSearch> m_search;
    MeetingStore* m_store = nullptr;
};
