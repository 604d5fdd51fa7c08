/*
 * Publishes one status item on D-Bus through the StatusNotifierItem interface. A per-item Object
 * registers itself as a virtual object at itemPath, claims a unique service name built from the
 * process id and a counter, and registers that name with the watcher, retrying on a timer while a
 * watcher exists. Hosts read its state through Properties calls answered by property(), and their
 * clicks arrive in handleMessage and go to the activation handler. The public setters store into
 * the Object and emit the matching signal so that hosts re-read; all of them except setIcon skip
 * unchanged values. For hosts that load icons only by name, the icon is also written as a PNG into
 * a per-process temporary folder, and the folder's change time is pushed forward so each new file
 * is noticed.
 */
#include "Platform/Kit/Tray/StatusNotifierItem.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Kit/Tray/DBusProperties.h"
#include "Platform/Kit/Tray/FrameIconEngine.h"
#include "Platform/Kit/Tray/StatusNotifierMenu.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace Kit {

// Writes the (iiay) struct of IconPixmap as width, height, then the raw bytes; the matching >>
// must read the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::Pixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::Pixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// Writes the (sa(iiay)ss) ToolTip struct in the order its type fixes: icon name, pixmaps, title,
// text.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::ToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::ToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

// The function-local static's initializer runs only on the first call, even when several threads
// call at once, so the types are registered once per process.
void StatusNotifierItem::registerMetaTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<QList<Pixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    static_cast<void>(registered);
}

namespace {

// Each pixel is written as a big-endian 32-bit word, giving A, R, G, B byte order whatever the
// machine's endianness: opaque red 0xFFFF0000 becomes the bytes FF FF 00 00. Rows are read one
// scan line at a time, so any row padding is left out.
StatusNotifierItem::Pixmap pixmapOf(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierItem::Pixmap pixmap {argb.width(), argb.height(), {}};
    // The buffer holds exactly width × height × 4 bytes; the first factor is cast to qsizetype, so
    // the whole product is computed in that type.
    pixmap.bytes.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(row[x]);
    }
    return pixmap;
}

// The introspection answered for itemPath; it lists the same properties that handleMessage passes
// to answerPropertiesCall and that property() serves.
const char* const introspection = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconThemePath" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<property name="XAyatanaLabel" type="s" access="read"/>
<property name="XAyatanaLabelGuide" type="s" access="read"/>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="XAyatanaSecondaryActivate"><arg name="timestamp" type="u" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/>
<signal name="NewIcon"/>
<signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
<signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
</interface>
)xml";

} // namespace

// The first pixmap is always the full-size image. A half-size one follows only when both sides are
// at least 32: a 44×44 image gives 44×44 and 22×22, while a 24×24 image gives one pixmap.
StatusNotifierItem::Icon StatusNotifierItem::Icon::fromImage(const QImage& image)
{
    Icon icon;
    icon.pixmaps.append(pixmapOf(image));
    // Named by its pixels: the same image is the same file, however often it shows.
    const QByteArray& pixels = icon.pixmaps.constFirst().bytes;
    // The name joins a fixed prefix, the size and the first 16 hex digits of the SHA-1 of the ARGB
    // bytes, so equal pixels always map to the same file name.
    icon.name =
        QStringLiteral("aerlo-tray-%1x%2-%3")
            .arg(image.width())
            .arg(image.height())
            .arg(QString::fromLatin1(QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex().left(16)));
    QBuffer buffer(&icon.png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (image.width() >= 32 && image.height() >= 32)
        icon.pixmaps.append(pixmapOf(FrameIconEngine::scaled(image, image.size() / 2)));
    return icon;
}

class StatusNotifierItem::Object final : public QDBusVirtualObject {
public:
    // The atomic counter keeps service names distinct within one process: the second item made in
    // process 4242 ends in -4242-2.
    Object(std::string id, QDBusConnection connection) : connection_(std::move(connection)), id_(std::move(id))
    {
        registerMetaTypes();
        static std::atomic<int> count {0};
        service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++count)
                       .toStdString();
        // Without a bus the Object keeps only its id and service name: it makes no folder and
        // sends no registration, and menu_ stays null, so the Menu property reports no menu.
        if (!connection_.isConnected())
            return;
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QDir(runtime).exists())
            runtime = QDir::tempPath();
        removeLeftFolders(runtime);
        // QTemporaryDir fills in the XXXXXX with a unique suffix; the pid in the name lets
        // removeLeftFolders tell which process owns the folder.
        folder_ = std::make_unique<QTemporaryDir>(
            runtime + QStringLiteral("/aerlo-tray-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
        if (folder_->isValid()) {
            // Recorded as this process image's own, so a later item's sweep in the same process
            // leaves it in place.
            ownFolders().insert(QFileInfo(folder_->path()).fileName());
            markFolderChanged();
        }
        // However the event loop ends; the process may not destroy the item.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, this, [this] { removeFolder(); });
        // The object and the menu are registered before the service name is claimed and the item
        // is registered, so a host that queries right after registration finds them.
        connection_.registerVirtualObject(QString::fromLatin1(itemPath), this);
        menu_ = std::make_unique<StatusNotifierMenu>(connection_);
        connection_.registerService(QString::fromStdString(service_));
        watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(watcherService), connection_,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
        // Each new owner of the watcher name gets a fresh registration; an owner that goes away
        // starts nothing.
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString&, const QString& owner) {
                             if (!owner.isEmpty())
                                 registerItem();
                         });
        registerItem();
    }

    // The retry timer is invalidated because its callback uses this; bus objects are unregistered
    // only when there is a connection.
    ~Object() override
    {
        removeFolder();
        if (retry_)
            retry_->invalidate();
        if (!connection_.isConnected())
            return;
        menu_.reset();
        connection_.unregisterObject(QString::fromLatin1(itemPath));
        connection_.unregisterService(QString::fromStdString(service_));
    }

    QString introspect(const QString& path) const override
    {
        return path == QLatin1String(itemPath) ? QString::fromLatin1(introspection) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Properties calls are answered first; the click methods that follow are each replied to
        // before the handler runs, so the host is not kept waiting on it.
        if (detail::answerPropertiesCall(message, connection,
                                         {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconThemePath",
                                          "IconPixmap", "OverlayIconName", "AttentionIconName", "ToolTip", "ItemIsMenu",
                                          "Menu", "XAyatanaLabel", "XAyatanaLabelGuide"},
                                         [this](const QString& name) { return property(name); }))
            return true;
        if (member == QLatin1String("XAyatanaSecondaryActivate") && args.size() == 1) {
            // The AppIndicator hosts' middle click, with a time and no place.
            connection.send(message.createReply());
            if (handler_)
                handler_(Click::secondary, QPoint());
            return true;
        }
        const bool click = member == QLatin1String("Activate") || member == QLatin1String("SecondaryActivate")
                           || member == QLatin1String("ContextMenu");
        if (click && args.size() == 2) {
            connection.send(message.createReply());
            // Activate maps to a primary click, SecondaryActivate to a secondary one and
            // ContextMenu to a context click; the two arguments become the point handed to the
            // handler.
            const Click kind = member == QLatin1String("Activate")            ? Click::primary
                               : member == QLatin1String("SecondaryActivate") ? Click::secondary
                                                                              : Click::context;
            if (handler_)
                handler_(kind, QPoint(args[0].toInt(), args[1].toInt()));
            return true;
        }
        // Scroll and ProvideXdgActivationToken are acknowledged and have no effect; any other
        // member returns false, leaving the message unhandled here.
        if (member == QLatin1String("Scroll") || member == QLatin1String("ProvideXdgActivationToken"))
            return connection.send(message.createReply());
        return false;
    }

    // Id and Title both report the id given at construction, and Status follows visible_. IconName
    // stays empty until writeIcon has written the file, and IconThemePath names the folder only
    // for hosts that load icons by name.
    QVariant property(const QString& name) const
    {
        if (name == QLatin1String("Category"))
            return QStringLiteral("Hardware");
        if (name == QLatin1String("Id") || name == QLatin1String("Title"))
            return QString::fromStdString(id_);
        if (name == QLatin1String("Status"))
            return status();
        if (name == QLatin1String("WindowId"))
            return 0;
        if (name == QLatin1String("IconName"))
            return iconNamed_;
        if (name == QLatin1String("IconThemePath"))
            return namesIcons_ && folder_ && folder_->isValid() ? folder_->path() : QString();
        if (name == QLatin1String("OverlayIconName") || name == QLatin1String("AttentionIconName"))
            return QString();
        if (name == QLatin1String("IconPixmap"))
            return QVariant::fromValue(icon_.pixmaps);
        if (name == QLatin1String("ToolTip"))
            return QVariant::fromValue(ToolTip {QString(), {}, QString::fromStdString(id_), toolTip_});
        if (name == QLatin1String("ItemIsMenu"))
            return false;
        // Reports the menu object's path only while StatusNotifierMenu holds a menu, and a fixed
        // no-menu path otherwise.
        if (name == QLatin1String("Menu"))
            return QVariant::fromValue(
                QDBusObjectPath(menu_ && menu_->menu() ? StatusNotifierMenu::path : "/NO_DBUSMENU"));
        // Both label properties carry the same text, matching the two arguments setLabel sends
        // with XAyatanaNewLabel.
        if (name == QLatin1String("XAyatanaLabel") || name == QLatin1String("XAyatanaLabelGuide"))
            return label_;
        return {};
    }

    QString status() const { return visible_ ? QStringLiteral("Active") : QStringLiteral("Passive"); }

    void emitSignal(const char* name, const QList<QVariant>& arguments = {})
    {
        if (!connection_.isConnected())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(itemPath),
                                                         QString::fromLatin1(itemInterface), QString::fromLatin1(name));
        signal.setArguments(arguments);
        connection_.send(signal);
    }

    void registerItem()
    {
        // The AppIndicator hosts' service loads icons only by name; other hosts take the pixmaps, and a
        // name would make them load a file at every frame.
        namesIcons_ = false;
        // Checked afresh at each registration, so a change of host kind shows at the next change
        // of watcher owner; writeIcon then writes or drops the icon's name to match.
        if (QDBusConnectionInterface* bus = connection_.interface())
            for (const char* service : {"org.ayatana.indicator.application", "com.canonical.indicator.application"})
                namesIcons_ = namesIcons_ || bus->isServiceRegistered(QString::fromLatin1(service)).value();
        writeIcon();
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath), QString::fromLatin1(watcherService),
            QStringLiteral("RegisterStatusNotifierItem"));
        call << QString::fromStdString(service_);
        // No timeout is given, so the connection's default applies; a refusal and a missing reply
        // both come back as an error.
        auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            // A success, or a retry that is already pending, ends here, so failures that overlap
            // start at most one timer.
            if (!call->isError() || (retry_ && retry_->isValid()))
                return;
            // Refused (a watcher that does not serve its object yet), or no answer: again shortly, while a
            // watcher owns the name.
            retry_ = std::make_shared<Foundation::Timer>(registrationRetry, false, [this](Foundation::Timer&) {
                QDBusConnectionInterface* bus = connection_.interface();
                // A retry registers again only while the watcher name is on the bus; with no
                // watcher, retries stop until serviceOwnerChanged starts registration again.
                if (bus && bus->isServiceRegistered(QString::fromLatin1(watcherService)).value())
                    registerItem();
            });
            Foundation::RunLoop::main().add(retry_, Foundation::RunLoop::Mode::common);
        });
    }

    // The folders of this program's items in this process image.
    static std::set<QString>& ownFolders()
    {
        static std::set<QString> folders;
        return folders;
    }

    // Folders ("aerlo-tray-<pid>-…") that a process which ended left, or that this process left before it
    // replaced its image (a relaunch in place).
    static void removeLeftFolders(const QString& runtime)
    {
        const QDir dir(runtime);
        const qint64 self = QCoreApplication::applicationPid();
        for (const QString& name :
             dir.entryList({QStringLiteral("aerlo-tray-*-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            bool number = false;
            // The third '-'-separated field is the pid: for a folder named prefix-tray-4242-Ab12Cd
            // that field is 4242, and a name whose field is not a positive number is skipped.
            const qint64 pid = name.section(QLatin1Char('-'), 2, 2).toLongLong(&number);
            if (!number || pid <= 0)
                continue;
            // For this process's pid a folder counts as left only if this image has not recorded
            // it. For any other pid it counts as left only when kill(pid, 0) fails with ESRCH,
            // meaning no such process; EPERM means the process exists, so its folder is kept.
            const bool left =
                pid == self ? !ownFolders().count(name) : ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
            if (left)
                QDir(dir.filePath(name)).removeRecursively();
        }
    }

    void removeFolder()
    {
        if (!folder_)
            return;
        // Resetting the QTemporaryDir deletes the folder, and clearing iconNamed_ stops hosts from
        // being sent a name whose file is gone.
        ownFolders().erase(QFileInfo(folder_->path()).fileName());
        folder_.reset();
        iconNamed_.clear();
    }

    // GTK's icon themes see a new file in the folder only by the folder's time of change in whole seconds: each
    // file written moves that time on by at least a second, so that every name the host is sent is found.
    void markFolderChanged()
    {
        struct stat status {};
        const QByteArray path = QFile::encodeName(folder_->path());
        if (::stat(path.constData(), &status) != 0)
            return;
        // A change time later than the last one seen is only recorded; otherwise it is set one
        // second past that time. Two files written within second 100 give times 100 and then 101.
        if (status.st_mtime > folderTime_) {
            folderTime_ = status.st_mtime;
            return;
        }
        // UTIME_OMIT leaves the access time as it is; only the modification time moves.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {folderTime_ + 1, 0}};
        if (::utimensat(AT_FDCWD, path.constData(), times, 0) == 0)
            ++folderTime_;
    }

    // The icon as a file, named only once it is written.
    void writeIcon()
    {
        // Cleared first, so any early return leaves no name that points at a file which was not
        // written.
        iconNamed_.clear();
        if (!namesIcons_ || !folder_ || !folder_->isValid() || icon_.name.isEmpty())
            return;
        const QString path = folder_->filePath(icon_.name + QStringLiteral(".png"));
        // A file with this name already holds the same pixels, so it is reused without writing it
        // again or moving the folder's time.
        if (!QFile::exists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(icon_.png) != icon_.png.size())
                return;
            file.close();
            markFolderChanged();
        }
        iconNamed_ = icon_.name;
    }

    QDBusConnection connection_;
    std::unique_ptr<QTemporaryDir> folder_;
    // The folder's time of change in seconds, as a host last could have seen it.
    time_t folderTime_ = 0;
    std::unique_ptr<StatusNotifierMenu> menu_;
    // The pending registration retry, if any, which is shared with the main run loop.
    std::shared_ptr<Foundation::Timer> retry_;
    // The name sent as IconName: the icon's name once its file exists, else empty.
    QString iconNamed_;
    bool namesIcons_ = false;
    std::string id_;
    std::string service_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool visible_ = true;
    Icon icon_;
    QString toolTip_;
    QString label_;
    ActivationHandler handler_;
};

StatusNotifierItem::StatusNotifierItem(std::string id, QDBusConnection connection)
    : object_(std::make_unique<Object>(std::move(id), std::move(connection)))
{
}

StatusNotifierItem::~StatusNotifierItem() = default;

// Blocks for up to 2000 ms. It returns false when there is no bus, the watcher name is absent, the
// call fails, or the value is not true.
bool StatusNotifierItem::isHostAvailable(const QDBusConnection& connection)
{
    if (!connection.isConnected() || !connection.interface())
        return false;
    if (!connection.interface()->isServiceRegistered(QString::fromLatin1(watcherService)).value())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QString::fromLatin1(watcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = connection.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

const std::string& StatusNotifierItem::serviceName() const { return object_->service_; }

// Unlike the other setters, this always emits NewIcon, even for an unchanged icon.
void StatusNotifierItem::setIcon(const Icon& icon)
{
    object_->icon_ = icon;
    object_->writeIcon();
    object_->emitSignal("NewIcon");
}

void StatusNotifierItem::setToolTip(const std::string& text)
{
    const QString tip = QString::fromStdString(text);
    if (tip == object_->toolTip_)
        return;
    object_->toolTip_ = tip;
    object_->emitSignal("NewToolTip");
}

void StatusNotifierItem::setLabel(const std::string& label)
{
    const QString text = QString::fromStdString(label);
    if (text == object_->label_)
        return;
    object_->label_ = text;
    object_->emitSignal("XAyatanaNewLabel", {text, text});
}

void StatusNotifierItem::setVisible(bool visible)
{
    if (visible == object_->visible_)
        return;
    object_->visible_ = visible;
    // NewStatus carries the new Active or Passive string.
    object_->emitSignal("NewStatus", {object_->status()});
}

void StatusNotifierItem::setActivationHandler(ActivationHandler handler) { object_->handler_ = std::move(handler); }

// Has no effect without a bus, where there is no menu exporter, or when the same menu is already
// set.
void StatusNotifierItem::setMenu(std::shared_ptr<Menu> menu)
{
    if (object_->menu_ && menu != object_->menu_->menu())
        object_->menu_->setMenu(std::move(menu));
}

// Empty when there is no bus or the folder could not be made.
std::string StatusNotifierItem::iconFolder() const
{
    return object_->folder_ && object_->folder_->isValid() ? object_->folder_->path().toStdString() : std::string();
}

} // namespace Kit
