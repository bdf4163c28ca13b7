#pragma once
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>

// One sentence of the status line and its kind. Neutral stays until replaced; ok and error fall back to "Ready".
// A plain value; any thread.
struct StatusMessage {
    enum class Kind : std::uint8_t { neutral, ok, error };
    QString text;
    Kind kind = Kind::neutral;

    [[nodiscard]] static StatusMessage neutral(QString text) { return {std::move(text), Kind::neutral}; }
    [[nodiscard]] static StatusMessage ok(QString text) { return {std::move(text), Kind::ok}; }
    [[nodiscard]] static StatusMessage error(QString text) { return {std::move(text), Kind::error}; }
    bool operator==(const StatusMessage&) const = default;
};

// The Undo button shown with a status text: the pending offer's id and the text it belongs to.
struct StatusUndo {
    QUuid id;
    QString text;
    bool operator==(const StatusUndo&) const = default;
};

// A link shown with a status text ("What's new").
struct StatusLink {
    QString title;
    QUrl url;
    QString text;
    bool operator==(const StatusLink&) const = default;
};
