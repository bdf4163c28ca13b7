#pragma once
// What a meeting page's Files tab shows and does: the meeting's pinned copies (oldest first) and its own files by
// kind (images, documents, videos, links; each by `order`), each as a card's values, and the tab's and the cards'
// actions, which go to the meeting's files operations. Follows the library's changes of the meeting's
// resources.
//
// Basic usage (files/FilesTab.qml): `appModel.files.tab(page.meetingKey)` gives one for the page's meeting.
//
// Thread rule: main thread only.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MeetingFiles;
class MeetingStore;
class Meeting;
class Resource;

class FilesTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meeting's files")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // [{title, cards}] of the meeting's own files in the kind order; each card a map of its values.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QVariantList pinned READ pinned NOTIFY changed)
    Q_PROPERTY(bool hasOwn READ hasOwn NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Where the file pickers open: the user's documents folder (XDG), else the home folder.
    Q_PROPERTY(QUrl pickFolder READ pickFolder CONSTANT)

public:
    FilesTabModel(MeetingFiles* files, MeetingStore* store, QString meetingKey, QObject* parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QVariantList sections() const { return m_sections; }
    [[nodiscard]] QVariantList pinned() const { return m_pinned; }
    [[nodiscard]] bool hasOwn() const { return !m_sections.isEmpty(); }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] static QUrl pickFolder();

    // The tab's additions. `choose` asks the desktop's file chooser for files to add (`pin`: to pin to every
    // meeting), several at once, starting in `pickFolder`; where the session has none, `ownDialogWanted` asks the
    // view for its own dialog.
    Q_INVOKABLE void choose(bool pin);
    Q_INVOKABLE void addFiles(const QList<QUrl>& addresses);
    Q_INVOKABLE void pinFiles(const QList<QUrl>& addresses);
    // The link form: true when attached (or pinned); false shows "That doesn't look like a web address.".
    Q_INVOKABLE bool addLink(const QString& text, const QString& title);
    // Pin mode: 1 when pinned, 0 when nothing new was pinned (the status line says why), -1 for an address
    // that is no web address.
    Q_INVOKABLE int pinLink(const QString& text, const QString& title);
    // The dropped items' addresses (text/uri-list lines and single addresses), in order.
    Q_INVOKABLE void drop(const QList<QUrl>& addresses);

    // A card's actions, by the resource's id text.
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void copyImage(const QString& id);
    Q_INVOKABLE void showInFiles(const QString& id);
    Q_INVOKABLE void pin(const QString& id);
    Q_INVOKABLE void unpin(const QString& id);
    Q_INVOKABLE void remove(const QString& id);

    // The card's glyph and meta line.
    [[nodiscard]] static QString glyph(const QString& kindRaw, const QString& extension);
    [[nodiscard]] static QString meta(const Resource& resource);
    [[nodiscard]] static QVariantMap card(const Resource& resource, MeetingStore* store);

    void refresh();

signals:
    void changed();
    void ownDialogWanted(bool pin);

private:
    [[nodiscard]] Meeting* meeting() const;
    [[nodiscard]] Resource* find(const QString& id) const;
    void queueRefresh();

    QPointer<MeetingFiles> m_files;
    QPointer<MeetingStore> m_store;
    QString m_key;
    QVariantList m_sections;
    QVariantList m_pinned;
    int m_count = 0;
    bool m_refreshQueued = false;
};
