/*
 * Tells a panel's colour from the desktop's names. Desktops known for dark panels answer dark at
 * once, Xfce is asked over D-Bus for its panel setting, and every other desktop gives no answer.
 */
#include "Platform/Kit/Tray/PanelAppearance.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

namespace Kit {

namespace {

// Xfce's panel setting, if its settings service answers.
std::optional<bool> xfcePanelIsDark(const QDBusConnection& connection)
{
    if (!connection.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                                       QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetProperty"));
    call << QStringLiteral("xfce4-panel") << QStringLiteral("/panels/dark-mode");
    // The call blocks for at most two seconds, so a missing or slow Xfconf delays the answer by no
    // more than that.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    // Only a real boolean counts; a property stored as another type gives no answer.
    if (value.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

std::optional<Appearance> PanelAppearance::ofDesktop(const QDBusConnection& connection)
{
    return ofDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(), connection);
}

std::optional<Appearance> PanelAppearance::ofDesktop(const std::string& desktops, const QDBusConnection& connection)
{
    // For example, "ubuntu:GNOME" becomes {ubuntu, gnome} and answers dark. "GNOME-Classic:GNOME"
    // also names gnome-classic, which rules out every dark desktop, so it answers nothing.
    const QStringList names = QString::fromStdString(desktops).toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char* dark : {"gnome", "x-cinnamon", "cinnamon", "unity", "budgie"})
        if (names.contains(QLatin1String(dark)) && !names.contains(QLatin1String("gnome-classic")))
            return Appearance::darkAqua();
    if (names.contains(QLatin1String("xfce")))
        if (const std::optional<bool> dark = xfcePanelIsDark(connection))
            return *dark ? Appearance::darkAqua() : Appearance::aqua();
    return std::nullopt;
}

} // namespace Kit
