#include "searchui/SearchPreviewMedia.h"

#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/SearchIndex.h"
#include "searchui/SearchHost.h"
#include "searchui/SearchPanelModel.h"
#include "searchui/SearchPreview.h"
#include "searchui/SearchRow.h"

#include <QFileInfo>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QCoreApplication>
#include <map>

namespace {

const QString providerName = QStringLiteral("searchpreview");

// The pictures the previews made, by address; each preview keeps only its latest of each slot.
class PreviewImages final : public QQuickImageProvider {
public:
    PreviewImages() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override
    {
        QImage image;
        {
            QMutexLocker lock(&mutex());
            const auto found = images().find(id);
            if (found != images().end())
                image = found->second;
        }
        if (size)
            *size = image.size();
        if (!image.isNull() && requested.isValid() && requested.width() > 0 && requested.height() > 0)
            image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static std::map<QString, QImage>& images()
    {
        static std::map<QString, QImage> all;
        return all;
    }
    // Replaces every earlier picture of the prefix ("<owner>/still/") with this one.
    static void put(const QString& prefix, const QString& id, const QImage& image)
    {
        QMutexLocker lock(&mutex());
        auto& all = images();
        for (auto it = all.lower_bound(prefix); it != all.end() && it->first.startsWith(prefix);)
            it = all.erase(it);
        if (!image.isNull())
            all[id] = image;
    }
};

} // namespace

SearchPreviewMedia::SearchPreviewMedia(QObject* parent) : QObject(parent)
{
    // Two workers: a still and a page may be made side by side; requests for an entry left behind are dropped
    // when they finish.
    m_pool.setMaxThreadCount(2);
    m_settle.setSingleShot(true);
    m_settle.setInterval(120);
    connect(&m_settle, &QTimer::timeout, this, &SearchPreviewMedia::load);
    m_providerName = QString::number(quintptr(this), 16);
}

SearchPreviewMedia::~SearchPreviewMedia()
{
    stop();
    ++m_generation;
    m_pool.waitForDone();
    PreviewImages::put(m_providerName + QLatin1Char('/'), QString(), QImage());
}

void SearchPreviewMedia::componentComplete()
{
    if (QQmlEngine* engine = qmlEngine(this); engine && !engine->imageProvider(providerName))
        engine->addImageProvider(providerName, new PreviewImages);
}

void SearchPreviewMedia::setPanel(SearchPanelModel* panel)
{
    if (panel == m_panel)
        return;
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    if (m_panel)
        connect(m_panel, &SearchPanelModel::changed, this, &SearchPreviewMedia::selectionMoved);
    emit panelChanged();
    selectionMoved();
}

void SearchPreviewMedia::setStill(bool still)
{
    if (still == m_still)
        return;
    m_still = still;
    emit panelChanged();
    emit mediaChanged();
}

SearchHost* SearchPreviewMedia::host() const { return m_panel ? m_panel->host() : nullptr; }

QStringList SearchPreviewMedia::folders() const
{
    SearchHost* h = host();
    MeetingStore* store = h ? h->store() : nullptr;
    if (!store)
        return {};
    return {store->mediaDirectory(), store->pinnedDirectory()};
}

Meeting* SearchPreviewMedia::meetingOf(const SearchPassage& passage) const
{
    SearchHost* h = host();
    MeetingStore* store = h ? h->store() : nullptr;
    Meeting* meeting = store ? store->fetch(passage.source.meetingKey) : nullptr;
    return meeting && !meeting->isDeleted() ? meeting : nullptr;
}

QString SearchPreviewMedia::stillSource() const
{
    return m_hasStill ? QStringLiteral("image://%1/%2/still/%3").arg(providerName, m_providerName).arg(m_stillId) : QString();
}

QString SearchPreviewMedia::pictureSource() const
{
    return m_hasPicture ? QStringLiteral("image://%1/%2/picture/%3").arg(providerName, m_providerName).arg(m_pictureId)
                        : QString();
}

QString SearchPreviewMedia::pageSource() const
{
    return m_hasPage ? QStringLiteral("image://%1/%2/page/%3").arg(providerName, m_providerName).arg(m_pageId) : QString();
}

void SearchPreviewMedia::publish(const QString& slot, const QImage& image)
{
    int& id = slot == QLatin1String("still") ? m_stillId : slot == QLatin1String("picture") ? m_pictureId : m_pageId;
    ++id;
    PreviewImages::put(m_providerName + QLatin1Char('/') + slot + QLatin1Char('/'),
                       m_providerName + QLatin1Char('/') + slot + QLatin1Char('/') + QString::number(id), image);
}

void SearchPreviewMedia::selectionMoved()
{
    if (!m_panel)
        return;
    const std::optional<SearchPassage> visual = m_panel->currentVisual();
    const QString key = m_panel->selectedId() + QLatin1Char('|') + (visual ? visual->id : QString());
    if (key != m_key) {
        m_key = key;
        ++m_generation;
        stop();
        m_missing = false;
        m_hasStill = m_hasPicture = false;
        m_hasPage = false;
        m_pageFailed = false;
        m_pageWanted = false;
        m_pageMarks.clear();
        m_pageImage = QImage();
        emit mediaChanged();
        emit pageChanged();
        m_settle.stop();
        if (!m_still && visual)
            m_settle.start();
    }
    if (m_panel->pageOpen() && !m_pageWanted) {
        m_pageWanted = true;
        if (m_still)
            makePageNow();
        else
            makePage();
    } else if (!m_panel->pageOpen() && m_pageWanted) {
        m_pageWanted = false;
    }
}

void SearchPreviewMedia::load()
{
    const std::optional<SearchPassage> visual = m_panel ? m_panel->currentVisual() : std::nullopt;
    if (!visual || m_still)
        return;
    const int generation = m_generation;
    QPointer<SearchPreviewMedia> self(this);
    const QStringList allowedFolders = folders();
    if (SearchPreviewPane::playable(*visual)) {
        SearchHost* h = host();
        const std::optional<QUrl> url = SearchPreviewPane::recordingURL(
            *visual, meetingOf(*visual), h && h->store() ? h->store()->mediaDirectory() : QString());
        if (!url)
            return;
        const QString path = url->isLocalFile() ? url->toLocalFile() : QString();
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            m_missing = true;
            emit mediaChanged();
            return;
        }
        if (!SearchMedia::allowed(path, allowedFolders))
            return;
        m_requests << QStringLiteral("still");
        const double seconds = visual->seconds.value_or(0);
        m_pool.start([self, generation, path, seconds] {
            const std::optional<QImage> image = SearchMedia::frame(path, seconds);
            QMetaObject::invokeMethod(qApp, [self, generation, image] {
                if (!self || self->m_generation != generation || !image)
                    return;
                self->publish(QStringLiteral("still"), *image);
                self->m_hasStill = true;
                emit self->mediaChanged();
            });
        });
        return;
    }
    if (!visual->source.url || !visual->source.url->isLocalFile())
        return;
    const QString path = visual->source.url->toLocalFile();
    if (!SearchMedia::allowed(path, allowedFolders))
        return;
    const SearchKind kind = visual->source.kind;
    if (kind != SearchKind::document && kind != SearchKind::image)
        return;
    m_requests << QStringLiteral("picture");
    const std::optional<int> page = visual->page;
    m_pool.start([self, generation, path, page, kind] {
        const std::optional<QImage> image = kind == SearchKind::document ? SearchMedia::pageImage(path, page)
                                                                         : SearchIndex::thumbnail(path);
        QMetaObject::invokeMethod(qApp, [self, generation, image] {
            if (!self || self->m_generation != generation)
                return;
            if (image)
                self->publish(QStringLiteral("picture"), *image);
            self->m_hasPicture = image.has_value();
            emit self->mediaChanged();
        });
    });
}

void SearchPreviewMedia::makePage()
{
    const std::optional<SearchPassage> visual = m_panel ? m_panel->currentVisual() : std::nullopt;
    if (!visual || !visual->source.url)
        return;
    const QString path = visual->source.url->isLocalFile() ? visual->source.url->toLocalFile() : QString();
    if (path.isEmpty() || !SearchMedia::allowed(path, folders())) {
        m_pageFailed = true;
        emit pageChanged();
        return;
    }
    m_requests << QStringLiteral("page");
    const int generation = m_generation;
    QPointer<SearchPreviewMedia> self(this);
    const SearchPassage passage = *visual;
    const QStringList terms = SearchRow::terms(m_panel->query());
    m_pool.start([self, generation, path, passage, terms] {
        const std::optional<SearchMedia::MarkedPage> page = SearchMedia::markedPage(path, passage, terms);
        QMetaObject::invokeMethod(qApp, [self, generation, page] {
            if (!self || self->m_generation != generation)
                return;
            self->m_pageMarks.clear();
            if (page) {
                self->publish(QStringLiteral("page"), page->image);
                self->m_pageImage = page->image;
                for (const QRectF& r : page->marks)
                    self->m_pageMarks.append(QVariantMap{{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()},
                                                         {QStringLiteral("width"), r.width()},
                                                         {QStringLiteral("height"), r.height()}});
            }
            self->m_hasPage = page.has_value();
            self->m_pageFailed = !page.has_value();
            emit self->pageChanged();
        });
    });
}

QString SearchPreviewMedia::previewPicture() const
{
    if (!m_still || !MeetingStore::previewMode || !m_panel)
        return {};
    const std::optional<SearchPassage> visual = m_panel->currentVisual();
    if (!visual)
        return {};
    std::optional<QImage> image;
    if (SearchPreviewPane::playable(*visual)) {
        // A moment's still: the recording's frame at that moment, made before the picture is drawn.
        SearchHost* h = host();
        const std::optional<QUrl> url = SearchPreviewPane::recordingURL(
            *visual, meetingOf(*visual), h && h->store() ? h->store()->mediaDirectory() : QString());
        if (!url || !url->isLocalFile() || !SearchMedia::allowed(url->toLocalFile(), folders()))
            return {};
        image = SearchMedia::frame(url->toLocalFile(), visual->seconds.value_or(0));
    } else {
        if (!visual->source.url || !visual->source.url->isLocalFile())
            return {};
        const QString path = visual->source.url->toLocalFile();
        image = visual->source.kind == SearchKind::image ? SearchIndex::thumbnail(path)
                                                         : SearchMedia::pageImage(path, visual->page);
    }
    if (!image)
        return {};
    const QString prefix = m_providerName + QStringLiteral("/fixture/");
    const QString id = prefix + visual->id;
    PreviewImages::put(prefix, id, *image);
    return QStringLiteral("image://%1/%2").arg(providerName, id);
}

void SearchPreviewMedia::play()
{
    const std::optional<SearchPassage> visual = m_panel ? m_panel->currentVisual() : std::nullopt;
    if (!visual || m_still || !SearchPreviewPane::playable(*visual))
        return;
    SearchHost* h = host();
    Meeting* meeting = meetingOf(*visual);
    const std::optional<QUrl> url = SearchPreviewPane::recordingURL(
        *visual, meeting, h && h->store() ? h->store()->mediaDirectory() : QString());
    if (!url || !url->isLocalFile() || !SearchMedia::allowed(url->toLocalFile(), folders()))
        return;
    stop();
    PlaybackModel* model = PlaybackModel::load(url->toLocalFile(), this);
    if (meeting && h)
        model->setLines(h->transcript(meeting));
    connect(model, &PlaybackModel::isPlayingChanged, this, &SearchPreviewMedia::playingChanged);
    model->seek(visual->seconds.value_or(0), true);
    m_playback = model;
    emit playbackChanged();
    emit playingChanged();
}

void SearchPreviewMedia::skip(double seconds)
{
    if (m_playback)
        m_playback->skip(seconds);
}

void SearchPreviewMedia::stop()
{
    if (!m_playback)
        return;
    PlaybackModel* model = m_playback;
    m_playback = nullptr;
    model->stop();
    emit playbackChanged();
    emit playingChanged();
    model->deleteLater();
}

// Whole-page pictures show the page as it is made, at once (the fixture's own file).
void SearchPreviewMedia::makePageNow()
{
    const std::optional<SearchPassage> visual = m_panel ? m_panel->currentVisual() : std::nullopt;
    const QString path = visual && visual->source.url && visual->source.url->isLocalFile() ? visual->source.url->toLocalFile()
                                                                                           : QString();
    const bool readable = !path.isEmpty() && (MeetingStore::previewMode || SearchMedia::allowed(path, folders()));
    const std::optional<SearchMedia::MarkedPage> page =
        !readable ? std::nullopt : SearchMedia::markedPage(path, *visual, SearchRow::terms(m_panel->query()));
    m_pageMarks.clear();
    if (page) {
        publish(QStringLiteral("page"), page->image);
        m_pageImage = page->image;
        for (const QRectF& r : page->marks)
            m_pageMarks.append(QVariantMap{{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()},
                                           {QStringLiteral("width"), r.width()}, {QStringLiteral("height"), r.height()}});
    }
    m_hasPage = page.has_value();
    m_pageFailed = !page.has_value();
    emit pageChanged();
}
