/*
 * Gives each KitDBus test a private bus daemon in its temporary folder, plus a second connection
 * named "host" through which the test plays the other party. SetUp reads the bus address from
 * DBUS_SESSION_BUS_ADDRESS once the bus is running. spinUntil pumps Qt's events and Kit's run loop
 * together, and hostProperty relies on it to wait for a reply. Teardown closes the host connection
 * before the bus.
 */
#include "tests/KitDBus/SessionBusTest.h"

#include "tests/App/FakeLogind.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <chrono>
#include <cstdlib>

SessionBusTest::SessionBusTest() = default;
SessionBusTest::~SessionBusTest() = default;

void SessionBusTest::SetUp()
{
    KitTest::SetUp();
    bus_ = std::make_unique<PrivateBus>(temp_.path() / "bus", "DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus_->running());
    host_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "host"));
    ASSERT_TRUE(host_->isConnected());
}

void SessionBusTest::TearDown()
{
    host_.reset();
    // Qt keeps a named connection until disconnectFromBus, so "host" is released here for the next
    // connectToBus under that name.
    QDBusConnection::disconnectFromBus("host");
    bus_.reset();
    KitTest::TearDown();
}

void SessionBusTest::stopBus() { bus_.reset(); }

bool SessionBusTest::startBusAgain()
{
    // The old bus and connection go first, so the new daemon reuses the same address and "host"
    // connects afresh.
    bus_.reset();
    host_.reset();
    QDBusConnection::disconnectFromBus("host");
    bus_ = std::make_unique<PrivateBus>(temp_.path() / "bus", "DBUS_SESSION_BUS_ADDRESS");
    host_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "host"));
    return bus_->running() && host_->isConnected();
}

bool SessionBusTest::spinUntil(const std::function<bool()>& condition)
{
    // The deadline is checked only after the condition fails, so a condition already true returns
    // without pumping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Each turn runs Qt's events for at most 5 ms, then advance(0), so bus traffic and Kit's
        // run loop both progress.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        advance(0);
    }
    return true;
}

QVariant SessionBusTest::hostProperty(const QString& service, const QString& path, const QString& interface,
                                      const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    // The call is asynchronous and spun on, so this side of the process can serve it while
    // waiting; a timeout or error gives an empty QVariant.
    QDBusPendingCall pending = host_->asyncCall(call);
    if (!spinUntil([&] { return pending.isFinished(); }) || pending.isError())
        return {};
    return pending.reply().arguments().value(0).value<QDBusVariant>().variant();
}
