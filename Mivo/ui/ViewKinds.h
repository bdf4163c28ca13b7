#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The kinds views choose their drawing by: a status pill's state and an underline tab's badge. Reached in QML as
// `StatusKind.Ready`, `TabBadge.Live` and so on.
//
// Thread rule: values only; any thread.
namespace StatusKind {
Q_NAMESPACE
QML_ELEMENT
// Ready green, live and error red (live with the pulsing dot), warning amber, neutral muted.
enum Kind { Neutral, Ready, Live, Warning, Error };
Q_ENUM_NS(Kind)
} // namespace StatusKind

namespace TabBadge {
Q_NAMESPACE
QML_ELEMENT
// None: no badge; Count: a number on a capsule; Live: the pulsing dot; Busy: the spinner.
enum Kind { None, Count, Live, Busy };
Q_ENUM_NS(Kind)
} // namespace TabBadge
