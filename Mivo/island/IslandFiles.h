#pragma once
#include "library/Models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "island/IslandFollower.h"
#include "island/IslandState.h"

// The island's files pane model: the island meeting's documents, links and media in three sections, each
// sorted by position (pinned copies first) and then by when it was added, cut to its short list (2 cards, 4
// tiles) unless it is the one section shown in full. A kind text that is not one of the four counts as a
// document. Files open through the application (the library's file address, links only over the web).
//
// A section is a map: "kind" ("document", "link", "image"), "title", "count" (the full number), "more" (whether
// a "See all" button shows), "expanded" and "items"; an item: "id", "name", "kindLabel", "link", "video", "kind"
// (the stored kind text, for the thumbnail cache), "address" (a file's address when the file exists, a link's web
// address; empty otherwise: its tile shows its symbol and it cannot be dragged out) and "tip" (the resource's
// name).
//
// Thread rule: main thread only.
class IslandFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(IslandState* island READ island WRITE setIsland NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit IslandFiles(QObject* parent = nullptr);

    // The resources of `kinds`, by `order` then `addedAt`; equal ones keep the meeting's order.
    [[nodiscard]] static std::vector<Resource*> sorted(const Meeting* meeting, const std::vector<Resource::Kind>& kinds);
    // A card's name: a link's name as it is, another resource's without its last extension.
    [[nodiscard]] static QString name(const Resource& resource);
    // A card's label: a link's host without "www.", another resource's last extension in capitals; none when
    // there is none.
    [[nodiscard]] static std::optional<QString> kindLabel(const Resource& resource);

    [[nodiscard]] IslandState* island() const { return m_follow.island(); }
    void setIsland(IslandState* island);
    [[nodiscard]] const QVariantList& sections() const { return m_sections; }
    [[nodiscard]] bool empty() const { return m_sections.isEmpty(); }
    // "See all" or "Show less" of a section: that section shown in full, or none.
    Q_INVOKABLE void toggle(const QString& kind);
    Q_INVOKABLE void open(const QString& id);

signals:
    void changed();

private:
    void rebuild();
    IslandFollower m_follow;
    QVariantList m_sections;
};
