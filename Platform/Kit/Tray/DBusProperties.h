#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

namespace Kit::detail {

// Answers an org.freedesktop.DBus.Properties call for an object whose properties `names` are read-only and read
// through `property` (an invalid value: no such property). False for a call of another interface.
bool answerPropertiesCall(const QDBusMessage& message, const QDBusConnection& connection,
                          std::initializer_list<const char*> names,
                          const std::function<QVariant(const QString&)>& property);

} // namespace Kit::detail
