#pragma once
// Test double of the bus-name watch: presence is set by the test; claims always succeed.
//
// Thread rule: main thread only.
#include "platform/BusNameWatch.h"

class FakeBusNameWatch final : public BusNameWatch {
    Q_OBJECT
public:
    using BusNameWatch::BusNameWatch;
    void watch(const QString& name) override { watched = name; }
    [[nodiscard]] bool present() const override { return m_present; }
    bool claim(const QString& name, QString*) override
    {
        claimed = name;
        return true;
    }
    void setPresent(bool present)
    {
        m_present = present;
        emit changed();
    }
    QString watched;
    QString claimed;

private:
    bool m_present = false;
};
