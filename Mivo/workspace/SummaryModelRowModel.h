#pragma once
// What the summary model's row says and offers: whether summaries can be written on this computer, the download
// of the local summary model (its button carries the size of the file this build fetches), its progress while
// it comes, and the Ready pill once it is here. The settings page and the Summary tab show the same row; each
// page owns one and hands it the summary service, nothing else.
//
// The row follows the service's availability as it changes; coming on screen asks the service to read it again.
//
// Thread rule: main thread only.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class SummaryServicing;

class SummaryModelRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the page that shows the row")
    // "downloading", "download" (needed or unusable: the button) or "ready".
    Q_PROPERTY(QString control READ control NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // Downloading: the share fetched (0 to 1) and its whole percent ("42%").
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
    Q_PROPERTY(QString downloadTitle READ downloadTitle CONSTANT)

public:
    explicit SummaryModelRowModel(QObject* parent = nullptr);

    [[nodiscard]] SummaryServicing* summaries() const;
    // The service the row reads and asks (none: the row reads "needs a download" and its button does nothing).
    void setSummaries(SummaryServicing* summaries);
    [[nodiscard]] QString control() const;
    [[nodiscard]] QString detail() const;
    [[nodiscard]] double fraction() const;
    [[nodiscard]] QString percent() const;
    // "Download · " and the summary model's download size ("Download · 5.1 GB").
    [[nodiscard]] static QString downloadTitle();

    // The row came on screen: the service reads its availability again.
    Q_INVOKABLE void appeared();
    // Asks for the summary model; the download waits where every model download waits (a call, the disk).
    Q_INVOKABLE void download();

signals:
    void changed();

private:
    QPointer<SummaryServicing> m_summaries;
    QMetaObject::Connection m_follow;
};
