#include "Platform/Kit/Tray/PanelAppearance.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

namespace Kit {

namespace {

constexpr const char* xfconfService = "org.xfce.Xfconf";
constexpr const char* xfconfPath = "/org/xfce/Xfconf";
constexpr const char* panelChannel = "xfce4-panel";
constexpr const char* darkModeProperty = "/panels/dark-mode";

QStringList desktopNames(const std::string& desktops)
{
    return QString::fromStdString(desktops).toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool isXfce(const std::string& desktops) { return desktopNames(desktops).contains(QLatin1String("xfce")); }

// Xfce's panel setting, if its settings service answers.
std::optional<bool> xfcePanelIsDark(const QDBusConnection& connection)
{
    if (!connection.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(xfconfService), QString::fromLatin1(xfconfPath),
                                       QString::fromLatin1(xfconfService), QStringLiteral("GetProperty"));
    call << QString::fromLatin1(panelChannel) << QString::fromLatin1(darkModeProperty);
    const QDBusMessage reply = connection.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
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
    const QStringList names = desktopNames(desktops);
    for (const char* dark : {"gnome", "x-cinnamon", "cinnamon", "unity", "budgie"})
        if (names.contains(QLatin1String(dark)) && !names.contains(QLatin1String("gnome-classic")))
            return Appearance::darkAqua();
    if (isXfce(desktops))
        if (const std::optional<bool> dark = xfcePanelIsDark(connection))
            return *dark ? Appearance::darkAqua() : Appearance::aqua();
    return std::nullopt;
}

PanelAppearance::PanelAppearance(QDBusConnection connection, std::function<void()> changed)
    : connection_(std::move(connection)), desktops_(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString()),
      changed_(std::move(changed)), appearance_(ofDesktop(desktops_, connection_))
{
    if (!connection_.isConnected() || !isXfce(desktops_))
        return;
    for (const auto& [signal, slot] :
         {std::pair {"PropertyChanged", SLOT(propertyChanged(QString, QString, QDBusVariant))},
          std::pair {"PropertyRemoved", SLOT(propertyRemoved(QString, QString))}})
        connection_.connect(QString::fromLatin1(xfconfService), QString::fromLatin1(xfconfPath),
                            QString::fromLatin1(xfconfService), QString::fromLatin1(signal), this, slot);
    // A settings service that starts (again) may hold another value than the last one read.
    settings_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(xfconfService), connection_,
                                                      QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(settings_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { update(); });
}

PanelAppearance::~PanelAppearance() = default;

void PanelAppearance::propertyChanged(const QString& channel, const QString& property, const QDBusVariant&)
{
    if (channel == QLatin1String(panelChannel) && property == QLatin1String(darkModeProperty))
        update();
}

void PanelAppearance::propertyRemoved(const QString& channel, const QString& property)
{
    propertyChanged(channel, property, QDBusVariant());
}

void PanelAppearance::update()
{
    const std::optional<Appearance> now = ofDesktop(desktops_, connection_);
    const auto name = [](const std::optional<Appearance>& appearance) {
        return appearance ? appearance->name() : std::string();
    };
    if (name(now) == name(appearance_))
        return;
    appearance_ = now;
    if (changed_)
        changed_();
}

} // namespace Kit
