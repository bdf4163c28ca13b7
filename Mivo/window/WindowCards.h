#pragma once
#include "services/MeetingActivity.h"
#include "window/HomeRows.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The single-card states the window model hands the views: the account row, the next meeting's card (on Home
// and in the quick panel) and the activity chip; and the list models of the sidebar's sections and of the
// action rows (Home's header, the quick panel). Each card replaces its values at once and tells the views only
// when they changed.
//
// Thread rule: main thread only.

// Replaces `shown` by `values` and emits `changed` when they differ.
template <class Card, class Values> void replaceCard(Card& card, Values& shown, Values values)
{
    if (shown == values)
        return;
    shown = std::move(values);
    emit card.changed();
}

// The account row: who is signed in, or the offer to sign in. `detail` is the row's second line: the e-mail, or
// that the sign-in lasts for this run only when no secret store keeps it.
class AccountCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    Q_PROPERTY(QString tip READ tip NOTIFY changed)
public:
    struct Values {
        bool signedIn = false, signingIn = false;
        QString name, email, detail, picture, tip;
        bool operator==(const Values&) const = default;
    };
    using QObject::QObject;
    [[nodiscard]] const Values& values() const { return m_v; }
    void setValues(Values v) { replaceCard(*this, m_v, std::move(v)); }
    [[nodiscard]] bool signedIn() const { return m_v.signedIn; }
    [[nodiscard]] bool signingIn() const { return m_v.signingIn; }
    [[nodiscard]] QString name() const { return m_v.name; }
    [[nodiscard]] QString email() const { return m_v.email; }
    [[nodiscard]] QString detail() const { return m_v.detail; }
    [[nodiscard]] QString picture() const { return m_v.picture; }
    [[nodiscard]] QString tip() const { return m_v.tip; }
signals:
    void changed();

private:
    Values m_v;
};

// The next meeting as a card: `present` false when there is none. `urgency` is "accent" (or "muted" in the
// panel), "amber" within five minutes and "red" while it runs.
class NextMeetingCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString id READ id NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString urgency READ urgency NOTIFY changed)
    Q_PROPERTY(QString relative READ relative NOTIFY changed)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY changed)
    Q_PROPERTY(QString times READ times NOTIFY changed)
    Q_PROPERTY(QString platform READ platform NOTIFY changed)
    Q_PROPERTY(QString withLine READ withLine NOTIFY changed)
    Q_PROPERTY(QString pointsLine READ pointsLine NOTIFY changed)
    Q_PROPERTY(bool hasPoints READ hasPoints NOTIFY changed)
    Q_PROPERTY(bool joinable READ joinable NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    // The setup tour's pretend event (the sample meeting): its title carries the "Sample" pill.
    Q_PROPERTY(bool sample READ sample NOTIFY changed)
    // [{email, name}]
    Q_PROPERTY(QVariantList faces READ faces NOTIFY changed)
    Q_PROPERTY(QString purpose READ purpose NOTIFY changed)
public:
    struct Values {
        bool present = false;
        QString id, title, urgency, relative, timeLine, times, platform, withLine, pointsLine, purpose;
        bool running = false, hasPoints = false, joinable = false, isNew = false, recording = false, sample = false;
        QVariantList faces;
        bool operator==(const Values&) const = default;
    };
    using QObject::QObject;
    [[nodiscard]] const Values& values() const { return m_v; }
    void setValues(Values v) { replaceCard(*this, m_v, std::move(v)); }
    [[nodiscard]] bool present() const { return m_v.present; }
    [[nodiscard]] QString id() const { return m_v.id; }
    [[nodiscard]] QString title() const { return m_v.title; }
    [[nodiscard]] bool running() const { return m_v.running; }
    [[nodiscard]] QString urgency() const { return m_v.urgency; }
    [[nodiscard]] QString relative() const { return m_v.relative; }
    [[nodiscard]] QString timeLine() const { return m_v.timeLine; }
    [[nodiscard]] QString times() const { return m_v.times; }
    [[nodiscard]] QString platform() const { return m_v.platform; }
    [[nodiscard]] QString withLine() const { return m_v.withLine; }
    [[nodiscard]] QString pointsLine() const { return m_v.pointsLine; }
    [[nodiscard]] bool hasPoints() const { return m_v.hasPoints; }
    [[nodiscard]] bool joinable() const { return m_v.joinable; }
    [[nodiscard]] bool isNew() const { return m_v.isNew; }
    [[nodiscard]] bool recording() const { return m_v.recording; }
    [[nodiscard]] bool sample() const { return m_v.sample; }
    [[nodiscard]] QVariantList faces() const { return m_v.faces; }
    [[nodiscard]] QString purpose() const { return m_v.purpose; }
signals:
    void changed();

private:
    Values m_v;
};

// The application model's card of the current call or take as the chip shows it; `present` false while
// nothing goes on. `phase` is the phase's name ("detected", "preparing", "recording", "paused", "saving",
// "saved", "attention"); `action` the action's ("openMeeting", "record", "allowScreenRecording",
// "allowMicrophone", "reopen", "retry", or empty), with the button's title and tint.
class ActivityCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(bool tinted READ tinted NOTIFY changed)
public:
    struct Values {
        QString phase, title, detail, action, actionTitle;
        bool tinted = false;
        bool operator==(const Values&) const = default;
    };
    // The chip's form of a card (none: no card).
    [[nodiscard]] static Values of(const std::optional<MeetingActivity>& activity);
    using QObject::QObject;
    [[nodiscard]] const Values& values() const { return m_v; }
    void setValues(Values v) { replaceCard(*this, m_v, std::move(v)); }
    [[nodiscard]] bool present() const { return !m_v.phase.isEmpty(); }
    [[nodiscard]] QString phase() const { return m_v.phase; }
    [[nodiscard]] QString title() const { return m_v.title; }
    [[nodiscard]] QString detail() const { return m_v.detail; }
    [[nodiscard]] QString action() const { return m_v.action; }
    [[nodiscard]] QString actionTitle() const { return m_v.actionTitle; }
    [[nodiscard]] bool tinted() const { return m_v.tinted; }
signals:
    void changed();

private:
    Values m_v;
};

// One sidebar section: its raw name, title and symbol; selected when it is the model's section, dimmed while
// a meeting's page covers it.
struct SectionRow {
    QString name, title, symbol;
    bool selected = false, dimmed = false;
    bool operator==(const SectionRow&) const = default;
};

class SectionRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
public:
    enum Role { NameRole = Qt::UserRole + 1, TitleRole, SymbolRole, SelectedRole, DimmedRole };
    using HomeRowsModel::HomeRowsModel;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<SectionRow>& rows() const { return m_rows; }
    void setRows(std::vector<SectionRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<SectionRow> m_rows;
};

// One action row or header button: symbol and hue, title, an optional detail and shortcut text, whether it is
// tinted, and the name of the action it runs.
struct ActionRow {
    QString symbol;
    int hue = 0;
    QString title, detail, shortcut, action;
    bool tinted = false;
    bool operator==(const ActionRow&) const = default;
};

class ActionRows : public HomeRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window model")
public:
    enum Role { SymbolRole = Qt::UserRole + 1, HueRole, TitleRole, DetailRole, ShortcutRole, ActionRole, TintedRole };
    using HomeRowsModel::HomeRowsModel;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] const std::vector<ActionRow>& rows() const { return m_rows; }
    void setRows(std::vector<ActionRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<ActionRow> m_rows;
};
