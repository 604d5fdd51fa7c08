/*
 * Answers the standard D-Bus properties interface for a read-only object. Get returns one property
 * wrapped in a variant, and GetAll gathers every listed name into one map. Any other member of
 * that interface, Set among them, gets an error reply. The result is whatever send returns.
 */
#include "Platform/Kit/Tray/DBusProperties.h"

#include <QDBusVariant>
#include <QVariantMap>

namespace Kit::detail {

bool answerPropertiesCall(const QDBusMessage& message, const QDBusConnection& connection,
                          std::initializer_list<const char*> names,
                          const std::function<QVariant(const QString&)>& property)
{
    if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties"))
        return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // Get carries an interface name and a property name, and only the second is looked at.
    if (member == QLatin1String("Get") && args.size() == 2) {
        const QVariant value = property(args[1].toString());
        if (!value.isValid())
            return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "no such property"));
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    }
    if (member == QLatin1String("GetAll")) {
        QVariantMap all;
        for (const char* name : names)
            all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
        return connection.send(message.createReply(all));
    }
    return connection.send(message.createErrorReply(QDBusError::NotSupported, "read-only properties"));
}

} // namespace Kit::detail
