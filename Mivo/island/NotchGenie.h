#pragma once
#include "island/GenieRenderer.h"
#include "island/NotchGeometry.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

// A frame of the genie drawn by the CPU (the software renderer's path, and the preview's): the page poured into
// the mouth at progress `t`, over nothing.
class GenieCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY changed)
    Q_PROPERTY(QImage page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(QRectF pageRect READ pageRect WRITE setPageRect NOTIFY changed)
    Q_PROPERTY(QPointF mouth READ mouth WRITE setMouth NOTIFY changed)
    Q_PROPERTY(double mouthWidth READ mouthWidth WRITE setMouthWidth NOTIFY changed)
public:
    explicit GenieCanvas(QQuickItem* parent = nullptr);
    [[nodiscard]] double t() const { return m_t; }
    void setT(double t);
    [[nodiscard]] const QImage& page() const { return m_page; }
    void setPage(const QImage& page);
    // In view points, y up.
    [[nodiscard]] QRectF pageRect() const { return m_pageRect; }
    void setPageRect(const QRectF& rect);
    [[nodiscard]] QPointF mouth() const { return m_mouth; }
    void setMouth(const QPointF& mouth);
    [[nodiscard]] double mouthWidth() const { return m_mouthWidth; }
    void setMouthWidth(double width);
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    double m_t = 0;
    QImage m_page;
    QRectF m_pageRect;
    QPointF m_mouth;
    double m_mouthWidth = 180;
};

// The page's picture as an item, for the shader to sample.
class GeniePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage picture READ picture WRITE setPicture NOTIFY pictureChanged)
public:
    explicit GeniePicture(QQuickItem* parent = nullptr);
    [[nodiscard]] const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    void paint(QPainter* painter) override;
signals:
    void pictureChanged();

private:
    QImage m_picture;
};

// One run of the genie on screen: a borderless window over the notch's screen that lets every click through, in
// which a picture resting at a rectangle is sucked into the notch over 0.7 s (longer under "MIVO_SLOWMO"), eased
// in and out, on the graphics card's shader or, with the software renderer, on the CPU. Progress follows the
// clock, not the frames drawn, so a slow machine still ends on time. Ending calls the run's completion once; the
// window goes a frame later unless a new run came meanwhile.
//
// Starting refuses (false, nothing started) without a compositing manager (the window could not be see-through),
// for a rectangle not wider and taller than a point, or for an empty picture; a run still going is ended first.
//
// Thread rule: main thread only.
class NotchGenie : public QObject {
    Q_OBJECT
public:
    struct Options {
        QQmlEngine* engine = nullptr;            // not owned; required
        std::function<bool()> compositing;       // whether see-through windows work; true when none
    };
    explicit NotchGenie(Options options, QObject* parent = nullptr);
    ~NotchGenie() override;

    // `rect` in global coordinates (y down) on the notch's screen.
    bool start(const QImage& picture, const QRectF& rect, const NotchGeometry& notch, std::function<void()> arrived);
    void end();
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] QQuickWindow* window() const { return m_window.get(); }
    // The run's length in seconds.
    [[nodiscard]] double duration() const { return m_duration; }

private:
    struct WindowDeleter { void operator()(QQuickWindow* w) const; };
    void frame();
    bool build();

    Options m_options;
    std::unique_ptr<QQuickWindow, WindowDeleter> m_window;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    double m_duration = GenieRenderer::defaultSeconds;
    std::function<void()> m_completion;
    bool m_running = false;
    int m_run = 0;
};
