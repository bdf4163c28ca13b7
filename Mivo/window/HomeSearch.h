#pragma once
#include "core/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>
#include <QtQml/qqmlregistration.h>

// Keeps the search index in step with the library while Home is on screen. Each time the page comes on screen
// the recordings are read again and the index is brought up to date; while it stays on screen the index is
// brought up to date again when a capture starts or ends, when a call starts or stops being detected, when the
// application becomes active, and when the recordings change what they show of themselves (key, title, summary,
// transcript file; a refresh then running is stopped first, since it read the library before the change). The
// triggers fire on later changes only, never for the values the page came on screen with. When the page leaves
// the screen the index is paused (a model download goes on) and the search overlay closes.
//
// Home's view makes one and says when it is on screen:
//
//     HomeSearch { appModel: root.model.appModel; shown: root.visible && root.Window.window !== null && ... }
//
// Thread rule: main thread only.
class HomeSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    // Whether the page is on screen (made, visible, in a window that shows and is not minimised).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit HomeSearch(QObject* parent = nullptr);
    // Leaving with the page: a page let go while on screen leaves the screen first.
    ~HomeSearch() override;

    [[nodiscard]] AppModel* appModel() const { return m_model; }
    void setAppModel(AppModel* model);
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);

signals:
    void appModelChanged();
    void shownChanged();

private:
    // What the index reads of one recording. The texts share the records' own, so taking and comparing them is
    // cheap even in a large library (a save of one meeting compares every recording). The summary, which a
    // listed record does not hold, is seen as whether there is one and how often it changed.
    struct Seen {
        QString key;
        QString title;
        bool hasSummary = false;
        uint32_t summaryRevision = 0;
        std::optional<QString> transcript;
        bool operator==(const Seen&) const = default;
    };
    [[nodiscard]] static std::vector<Seen> signature(const std::vector<Meeting*>& recordings);

    void appeared();
    void left();
    // Any watched value changed: a refresh when one of them differs from what was last seen.
    void capturesOrCallsChanged();
    void recordingsChanged();
    // A stored record changed: the recordings are compared once the event in hand is done.
    void recordingChanged();
    void refresh();
    [[nodiscard]] bool onScreen() const { return m_shown && m_model; }

    QPointer<AppModel> m_model;
    bool m_shown = false;
    // What the triggers compare with: the values the page came on screen with, then the last seen.
    bool m_captureBusy = false;
    bool m_callDetected = false;
    std::vector<Seen> m_signature;
    bool m_comparing = false;
    QList<QMetaObject::Connection> m_watching;
};
