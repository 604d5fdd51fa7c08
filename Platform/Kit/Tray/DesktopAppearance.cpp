/*
 * Decides whether the desktop prefers dark and sets the system appearance to match. It asks, in
 * order, the portal's last answer, GNOME's setting, the global domain's style and the application
 * palette. The portal is read without waiting and then followed through its SettingChanged signal,
 * and GNOME through a GSettings change signal. The palette is followed through an application
 * event filter. Each path ends in update(), which asks again from the top, so a source with a
 * value always wins over the ones after it.
 */
#include "Platform/Kit/Tray/DesktopAppearance.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Kit/Appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

// GLib names a field after Qt's keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace Kit {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceGroup = "org.freedesktop.appearance";
constexpr const char* colourSchemeKey = "color-scheme";
constexpr const char* gnomeSchema = "org.gnome.desktop.interface";

// Unwraps variants in variants (the older Read answers with one more level).
QVariant unwrapped(QVariant value)
{
    // Each pass strips one level of QDBusVariant, and a plain value such as a uint ends the loop.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// `self` is the DesktopAppearance given when connecting, so the handler must be gone before that
// object is, as the destructor sees to.
void gnomeChanged(GSettings*, const gchar*, gpointer self) { static_cast<DesktopAppearance*>(self)->update(); }

void sessionBusClosed(GDBusConnection*, gboolean, GError*, gpointer)
{
    Foundation::Console::print(
        "The session bus went away: the program goes on without the desktop's tray and settings.");
}

// GIO ends the process (SIGTERM) when its shared session connection closes, and the settings backend reads
// through that connection: it is taken first, told not to, and kept for the process.
void keepSessionBusFromEndingTheProgram()
{
    // The static runs the lambda once per process, so later instances share the one connection.
    // The reference from g_bus_get_sync is never released, which keeps that connection alive.
    static const bool kept = [] {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!connection)
            return false;
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_signal_connect(connection, "closed", G_CALLBACK(sessionBusClosed), nullptr);
        return true;
    }();
    static_cast<void>(kept);
}

} // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus) : bus_(std::move(bus))
{
    keepSessionBusFromEndingTheProgram();
    // The schema and its key are checked before making the settings object, because GSettings
    // aborts the process when asked for a schema or key it lacks.
    if (GSettingsSchemaSource* schemas = g_settings_schema_source_get_default()) {
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(schemas, gnomeSchema, TRUE)) {
            if (g_settings_schema_has_key(schema, colourSchemeKey)) {
                auto* settings = g_settings_new_full(schema, nullptr, nullptr);
                gnome_ = settings;
                gnomeHandler_ = g_signal_connect(settings, "changed::color-scheme", G_CALLBACK(gnomeChanged), this);
                // The signal comes only for keys read since.
                g_free(g_settings_get_string(settings, colourSchemeKey));
            }
            // The lookup's reference is dropped whether or not a settings object was made from it.
            g_settings_schema_unref(schema);
        }
    }
    if (qApp)
        qApp->installEventFilter(this);
    // Without a bus, portalDark_ stays empty and update() falls through to GNOME and the sources
    // after it.
    if (bus_.isConnected()) {
        bus_.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                     QString::fromLatin1(portalInterface), QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QDBusMessage)));
        // The answer arrives later and calls update() itself, so the update() below decides from
        // the other sources in the meantime.
        readPortal(false);
    }
    update();
}

DesktopAppearance::~DesktopAppearance()
{
    if (gnome_) {
        g_signal_handler_disconnect(gnome_, gnomeHandler_);
        g_object_unref(gnome_);
    }
}

void DesktopAppearance::readPortal(bool older)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(portalService), QString::fromLatin1(portalPath), QString::fromLatin1(portalInterface),
        older ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    call << QString::fromLatin1(appearanceGroup) << QString::fromLatin1(colourSchemeKey);
    // Asked without waiting: a portal that must start first holds up nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, older](QDBusPendingCallWatcher* done) {
        // The watcher is scheduled for deletion rather than deleted, because it is still emitting
        // finished.
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            takePortalValue(reply.arguments().constFirst());
            return;
        }
        // Portals before ReadOne have only Read.
        if (!older && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            readPortal(true);
    });
}

void DesktopAppearance::takePortalValue(const QVariant& value)
{
    bool ok = false;
    // For example, 1 gives dark and 2 gives light. A 0, any other number, or a value that is not a
    // number clears the portal's say.
    const uint scheme = unwrapped(value).toUInt(&ok);
    portalDark_ = !ok || (scheme != 1 && scheme != 2) ? std::nullopt : std::optional<bool>(scheme == 1);
    update();
}

void DesktopAppearance::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // Signals for other groups or keys are ignored. The value arrives as a variant, which
    // takePortalValue unwraps.
    if (args.size() == 3 && args[0].toString() == QLatin1String(appearanceGroup)
        && args[1].toString() == QLatin1String(colourSchemeKey))
        takePortalValue(args[2]);
}

std::optional<bool> DesktopAppearance::gnomeDark() const
{
    if (!gnome_)
        return std::nullopt;
    // The value is read at each update rather than kept, so it is current even between change
    // signals.
    gchar* value = g_settings_get_string(static_cast<GSettings*>(gnome_), colourSchemeKey);
    const std::string scheme = value ? value : "";
    g_free(value);
    if (scheme == "prefer-dark")
        return true;
    if (scheme == "prefer-light")
        return false;
    return std::nullopt;
}

bool DesktopAppearance::paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    // Dark when the window background is darker than its text; for example, a lightness of 30
    // against 220 reads as dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void DesktopAppearance::update()
{
    if (portalDark_) {
        source_ = Source::portal;
        dark_ = *portalDark_;
    } else if (const auto gnome = gnomeDark()) {
        source_ = Source::gnome;
        dark_ = *gnome;
    } else if (Foundation::UserDefaults::globalInterfaceStyleIsDark()) {
        source_ = Source::globalDomain;
        dark_ = true;
    } else {
        source_ = Source::palette;
        dark_ = paletteIsDark();
    }
    Appearance::setSystem(dark_ ? Appearance::darkAqua() : Appearance::aqua());
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // Palette changes matter only while the palette is the deciding source, since no other
    // source's answer follows the palette.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && source_ == Source::palette)
        update();
    return QObject::eventFilter(watched, event);
}

} // namespace Kit
