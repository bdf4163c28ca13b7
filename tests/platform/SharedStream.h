#pragma once
// One stream of a ScreenCast portal's Start answer, as the portal sends it: (ua{sv}), the PipeWire node of a
// shared source and its properties. For the tests' own portals, which hand such answers out. Register both
// `SharedStream` and `QList<SharedStream>` with qDBusRegisterMetaType before sending one.
#include <QDBusArgument>
#include <QMetaType>
#include <QVariantMap>
#include <cstdint>

struct SharedStream {
    std::uint32_t node = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(SharedStream)

inline QDBusArgument& operator<<(QDBusArgument& argument, const SharedStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, SharedStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
