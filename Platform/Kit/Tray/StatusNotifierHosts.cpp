/*
 * Keeps a yes/no answer to whether the session bus has a StatusNotifierWatcher with a registered
 * host, held by a private QObject that StatusNotifierHosts owns and reads. The Watch starts from a
 * blocking query and then listens for four things: the watcher's name changing owner, its host
 * registration signals, names dropped on the bus, and the bus's own disconnect. Each of these
 * either sets the answer to false directly or asks the watcher's IsStatusNotifierHostRegistered
 * property again without blocking. update passes only real changes to the handler set through
 * setChangeHandler.
 */
#include "Platform/Kit/Tray/StatusNotifierHosts.h"

#include "Platform/Kit/Tray/StatusNotifierItem.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace Kit {

class StatusNotifierHosts::Watch final : public QObject {
    Q_OBJECT
public:
    // available_ is declared after connection_, so the connection is already in place when
    // isHostAvailable runs here; that first answer blocks for up to its 2000 ms timeout, and on a
    // disconnected bus it stays false and no listeners are set up.
    explicit Watch(QDBusConnection connection)
        : connection_(std::move(connection)), available_(StatusNotifierItem::isHostAvailable(connection_))
    {
        if (!connection_.isConnected())
            return;
        names_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(StatusNotifierItem::watcherService),
                                                       connection_, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(names_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString&, const QString& owner) {
                             // An empty new owner means the watcher left, so no host can be
                             // registered with it; a new owner is asked rather than assumed to
                             // have hosts.
                             if (owner.isEmpty())
                                 update(false);
                             else
                                 ask();
                         });
        // Connected through a string slot so the destructor can disconnect exactly the same
        // matches; both signals just start a fresh property query.
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            connection_.connect(QString(), QString::fromLatin1(StatusNotifierItem::watcherPath),
                                QString::fromLatin1(StatusNotifierItem::watcherService), QString::fromLatin1(signal),
                                this, SLOT(ask()));
        // A host whose name goes: not every watcher says so.
        connection_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                            SLOT(nameOwnerChanged(QString, QString, QString)));
        // The bus itself going away.
        connection_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                            QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                            SLOT(lost()));
    }

    // Removes the two watcher signal matches made in the constructor; on a bus that was never
    // connected nothing was added, so there is nothing to remove.
    ~Watch() override
    {
        if (!connection_.isConnected())
            return;
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            connection_.disconnect(QString(), QString::fromLatin1(StatusNotifierItem::watcherPath),
                                   QString::fromLatin1(StatusNotifierItem::watcherService), QString::fromLatin1(signal),
                                   this, SLOT(ask()));
    }

public slots:
    void ask()
    {
        // Reads the watcher's IsStatusNotifierHostRegistered through Properties.Get with a 2000 ms
        // timeout; the pending call's watcher is a child of this Watch, so it is deleted with it.
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromLatin1(StatusNotifierItem::watcherService),
                                           QString::fromLatin1(StatusNotifierItem::watcherPath),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QString::fromLatin1(StatusNotifierItem::watcherService)
             << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call, 2000), this);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            // An error, a timeout, an empty reply or any value that is not true all count as no
            // host.
            const QDBusMessage reply = call->reply();
            // A watcher that owns its name before it serves its object answers again at its signal.
            update(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool());
        });
    }

    // With the bus gone, no host can be reached.
    void lost() { update(false); }
    // Acts only while a host is believed present and only on names losing their owner: a unique
    // name such as ':1.42' vanishing triggers a re-ask, while other names are ignored.
    void nameOwnerChanged(const QString& name, const QString&, const QString& owner)
    {
        // Hosts register by a well-known name of that kind, or by their connection's own name.
        if (available_ && owner.isEmpty()
            && (name.startsWith(QLatin1String("org.kde.StatusNotifierHost")) || name.startsWith(QLatin1Char(':'))))
            ask();
    }

public:
    // Repeated answers that match the current value are silent, so the handler runs only when the
    // value flips.
    void update(bool available)
    {
        if (available == available_)
            return;
        available_ = available;
        if (handler_)
            handler_(available);
    }

    QDBusConnection connection_;
    bool available_ = false;
    std::unique_ptr<QDBusServiceWatcher> names_;
    std::function<void(bool)> handler_;
};

StatusNotifierHosts::StatusNotifierHosts(QDBusConnection connection)
    : watch_(std::make_unique<Watch>(std::move(connection)))
{
}

StatusNotifierHosts::~StatusNotifierHosts() = default;

bool StatusNotifierHosts::isAvailable() const { return watch_->available_; }

// The handler hears only changes made after it is set, never the current value; read that with
// isAvailable.
void StatusNotifierHosts::setChangeHandler(std::function<void(bool)> handler) { watch_->handler_ = std::move(handler); }

} // namespace Kit

#include "StatusNotifierHosts.moc"
