#pragma once
// The media of the search preview for the current entry: once a hit has stayed selected for 0.12 s, a still of
// its recording at its moment, or the picture of its file's page, made on a small pool of its own; a result that
// arrives after the selection moved on is dropped. Also the inline player started from the hit's moment (with
// the meeting's transcript as captions), and the large page with the query's words marked. Only local files
// inside the library's folders are read or played.
//
// Pictures reach the views through the "searchpreview" image provider, under addresses that change with each
// result ("image://searchpreview/still/7").
//
// Thread rule: main thread; the pictures are made on the pool and handed back to the main thread.
#include "recordings/PlaybackModel.h"
#include "searchui/SearchMedia.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QThreadPool>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Meeting;
class SearchHost;
class SearchPanelModel;

class SearchPreviewMedia : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(SearchPanelModel* panel READ panel WRITE setPanel NOTIFY panelChanged)
    // Whole-page pictures: nothing is loaded or played (the views use `previewPicture`).
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY panelChanged)
    Q_PROPERTY(QString stillSource READ stillSource NOTIFY mediaChanged)
    Q_PROPERTY(QString pictureSource READ pictureSource NOTIFY mediaChanged)
    Q_PROPERTY(bool missing READ missing NOTIFY mediaChanged)
    Q_PROPERTY(PlaybackModel* playback READ playback NOTIFY playbackChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    // The large page: its picture, its marks [{x, y, width, height}] as fractions, and whether making it failed.
    Q_PROPERTY(QString pageSource READ pageSource NOTIFY pageChanged)
    Q_PROPERTY(QImage pageImage READ pageImage NOTIFY pageChanged)
    Q_PROPERTY(QVariantList pageMarks READ pageMarks NOTIFY pageChanged)
    Q_PROPERTY(bool pageFailed READ pageFailed NOTIFY pageChanged)
    // Preview fixtures: the picture of the current visual passage's file, or the still of its recording at its
    // moment, made at once.
    Q_PROPERTY(QString previewPicture READ previewPicture NOTIFY mediaChanged)

public:
    explicit SearchPreviewMedia(QObject* parent = nullptr);
    ~SearchPreviewMedia() override;

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] SearchPanelModel* panel() const { return m_panel; }
    void setPanel(SearchPanelModel* panel);
    [[nodiscard]] bool still() const { return m_still; }
    void setStill(bool still);
    [[nodiscard]] QString stillSource() const;
    [[nodiscard]] QString pictureSource() const;
    [[nodiscard]] bool missing() const { return m_missing; }
    [[nodiscard]] PlaybackModel* playback() const { return m_playback; }
    [[nodiscard]] bool playing() const { return m_playback && m_playback->isPlaying(); }
    [[nodiscard]] QString pageSource() const;
    [[nodiscard]] QImage pageImage() const { return m_hasPage ? m_pageImage : QImage(); }
    [[nodiscard]] QVariantList pageMarks() const { return m_pageMarks; }
    [[nodiscard]] bool pageFailed() const { return m_pageFailed; }
    [[nodiscard]] QString previewPicture() const;

    // Plays the current hit's recording from its moment.
    Q_INVOKABLE void play();
    Q_INVOKABLE void skip(double seconds);
    // Stops and drops the inline player.
    Q_INVOKABLE void stop();
    // The current load key: the entry's id and its visual passage's id (tests).
    [[nodiscard]] QString loadKey() const { return m_key; }
    // Which pictures were asked for, in order (tests): "still", "picture", "page".
    [[nodiscard]] const QStringList& requests() const { return m_requests; }

    // The folders whose files the preview may read: the library's media and pinned folders.
    [[nodiscard]] QStringList folders() const;

signals:
    void panelChanged();
    void mediaChanged();
    void playbackChanged();
    void playingChanged();
    void pageChanged();

private:
    void selectionMoved();
    void load();
    void makePage();
    void makePageNow();
    [[nodiscard]] SearchHost* host() const;
    [[nodiscard]] Meeting* meetingOf(const SearchPassage& passage) const;
    void publish(const QString& slot, const QImage& image);

    QPointer<SearchPanelModel> m_panel;
    bool m_still = false;
    QString m_key;
    int m_generation = 0;
    QTimer m_settle;
    QThreadPool m_pool;
    bool m_missing = false;
    int m_stillId = 0;
    int m_pictureId = 0;
    int m_pageId = 0;
    bool m_hasStill = false;
    bool m_hasPicture = false;
    bool m_hasPage = false;
    bool m_pageFailed = false;
    bool m_pageWanted = false;
    QVariantList m_pageMarks;
    QImage m_pageImage;
    QPointer<PlaybackModel> m_playback;
    QStringList m_requests;
    QString m_providerName;
};
