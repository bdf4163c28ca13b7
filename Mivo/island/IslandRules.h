#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The island views' small formulas, for QML: the countdown text on the shared clock, and the hugging scroll's
// thin indicator.
//
// Thread rule: main thread only.
class IslandRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The countdown from now (the shared time source) to `target` (IslandState::countdown).
    Q_INVOKABLE [[nodiscard]] static QString countdownTo(const QDateTime& target);
    // Whether the target still lies ahead.
    Q_INVOKABLE [[nodiscard]] static bool isAhead(const QDateTime& target);
    // The indicator: drawn only when the content overflows the container by more than 1 point; its length is
    // container² ÷ content but at least 22; it rests at progress × (container − length), progress being the
    // offset over the overflow, at most 1, a negative or undefined one counting as 0.
    Q_INVOKABLE [[nodiscard]] static bool indicatorShown(double content, double container);
    Q_INVOKABLE [[nodiscard]] static double indicatorLength(double content, double container);
    Q_INVOKABLE [[nodiscard]] static double indicatorOffset(double offset, double content, double container);
};
