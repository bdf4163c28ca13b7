#pragma once
// The press-and-hold repeat of a stepper arrow, on the shared time source (virtual in tests): `press()` steps
// once at once, once more after 0.4 s and then every 0.09 s after each step, until `release()`. A press while
// pressed starts nothing; release and destruction cancel the wait.
//
// Thread rule: main thread only.
#include "base/TimeSource.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class StepRepeat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)

public:
    static constexpr qint64 firstDelayMs = 400;
    static constexpr qint64 repeatDelayMs = 90;

    explicit StepRepeat(QObject* parent = nullptr) : QObject(parent) {}
    ~StepRepeat() override;
    [[nodiscard]] bool pressed() const { return m_pressed; }
    Q_INVOKABLE void press();
    Q_INVOKABLE void release();

signals:
    void step();
    void pressedChanged();

private:
    void wait(qint64 ms);

    bool m_pressed = false;
    TimeSource::Token m_wait = 0;
};
