/*
 * Turns logind, screen-saver and Mutter D-Bus signals into notifications posted on the main
 * dispatch queue. start() runs a bus thread that opens the system and user buses and subscribes to
 * sleep, shutdown, session lock and display power signals. The thread also reads the initial lock
 * and display states and takes a logind "delay" inhibitor, then polls both buses and an eventfd.
 * stop() clears `running`, writes the eventfd to wake the poll, joins the thread and closes the
 * buses. Impl's mutex guards the hook, the inhibitor and the last-known states, which the bus
 * thread and the owner's calls share.
 */
#include "Platform/System/Logind/LogindPowerEventSource.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Posix.h"
#include "Platform/Foundation/WorkspaceNotificationName.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

namespace SystemPlatform {

namespace {

constexpr const char* logindService = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* displayConfigService = "org.gnome.Mutter.DisplayConfig";
constexpr const char* displayConfigPath = "/org/gnome/Mutter/DisplayConfig";

using Foundation::WorkspaceNotificationName;

} // namespace

struct LogindPowerEventSource::Impl : std::enable_shared_from_this<Impl> {
    // Taken by the bus thread and by the owner's calls on the main thread.
    std::mutex mutex;
    // Runs on the main thread after a will-sleep or will-power-off notification, before the
    // inhibitor it delays is closed.
    std::function<void()> beforeRelease;
    // Logind's inhibitor descriptor. While it stays open, logind waits before sleeping or powering
    // off.
    Foundation::FileDescriptor inhibitor;
    // These stay empty until a value is known. post() compares against them, so only real changes
    // are posted.
    std::optional<bool> locked;
    std::optional<bool> displayAsleep;
    // watchDisplay sets this on the bus thread before serving, and only the bus thread reads it.
    bool displayFromScreenSaver = false;

    std::thread thread;
    // The poll watches the eventfd, so stop() can interrupt a poll that would otherwise wait
    // forever.
    Foundation::FileDescriptor wakeFd;
    std::atomic<bool> running {false};
    sd_bus* system = nullptr;
    sd_bus* session = nullptr;

    // The bus callbacks hold a raw `this`, so the buses are closed before Impl goes away.
    ~Impl() { closeBuses(); }

    void closeBuses()
    {
        // sd_bus_flush_close_unref accepts NULL and returns NULL, so this also clears the pointers
        // and can run more than once.
        system = sd_bus_flush_close_unref(system);
        session = sd_bus_flush_close_unref(session);
        wakeFd.reset();
    }

    // --- bus thread ---

    // Without the delay the machine may sleep before the fans are handed back: said in one line.
    void takeInhibitor()
    {
        if (!system)
            return;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int received = -1; // the message's own
        Foundation::FileDescriptor fd;
        std::string failure;
        const int called =
            sd_bus_call_method(system, logindService, logindPath, managerInterface, "Inhibit", &error, &reply, "ssss",
                               "sleep:shutdown", "Aerlo", "Returning the fans to the system", "delay");
        if (called < 0)
            failure = error.message ? error.message : Foundation::errnoText(-called);
        else if (const int got = sd_bus_message_read(reply, "h", &received); got < 0)
            failure = Foundation::errnoText(-got);
        else if (const int copy = ::fcntl(received, F_DUPFD_CLOEXEC, 3); copy < 0)
            failure = Foundation::errnoText(errno);
        else
            fd.reset(copy);
        // The reply and the error are freed on every path, including the failure paths.
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        // On failure the stored inhibitor is left as it was, and the failure is logged.
        if (!fd) {
            Foundation::Console::printError("No sleep delay from logind (" + failure
                                            + "): the fans may not be handed back to the system before sleep.");
            return;
        }
        std::lock_guard lock(mutex);
        inhibitor = std::move(fd);
    }

    // Posts on the main thread; for the "will" events the inhibitor held now is released afterwards.
    void postPower(std::string_view name, bool releaseAfter)
    {
        // A shared pointer lets the copyable main-queue block carry the descriptor.
        auto held = std::make_shared<Foundation::FileDescriptor>();
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            // Moving the inhibitor out under the lock means it is closed only by the posted block.
            // For didWake, `held` stays empty.
            if (releaseAfter)
                *held = std::move(inhibitor);
            // The hook is copied under the lock, so it runs on the main thread without holding the
            // mutex.
            hook = beforeRelease;
        }
        // Order matters: the notification is posted, then the hook runs, then the descriptor
        // closes. Logind is released only after observers and the hook have run.
        Foundation::DispatchQueue::main().async([name = std::string(name), releaseAfter, held, hook] {
            Foundation::NotificationCenter::workspace().post(name);
            if (releaseAfter && hook)
                hook();
            held->reset();
        });
    }

    // Posts `on` or `off` on the main thread when `value` differs from `state`.
    void post(std::optional<bool>& state, bool value, Foundation::NotificationCenter& (*centre)(), std::string_view on,
              std::string_view off)
    {
        {
            std::lock_guard lock(mutex);
            // Repeated reports are dropped. For example, a Lock signal followed by LockedHint true
            // posts screenIsLocked once.
            if (state == value)
                return;
            state = value;
        }
        Foundation::DispatchQueue::main().async(
            [centre, name = std::string(value ? on : off)] { centre().post(name); });
    }

    void setLocked(bool value)
    {
        // The lock state goes to the distributed centre, and the display state goes to the
        // workspace centre.
        post(locked, value, &Foundation::NotificationCenter::distributed, WorkspaceNotificationName::screenIsLocked,
             WorkspaceNotificationName::screenIsUnlocked);
    }

    void setDisplayAsleep(bool value)
    {
        post(displayAsleep, value, &Foundation::NotificationCenter::workspace,
             WorkspaceNotificationName::screensDidSleep, WorkspaceNotificationName::screensDidWake);
    }

    // PropertiesChanged(s interface, a{sv} changed, as invalidated): `apply` gets the new value of
    // `property` (of D-Bus type `type`, "b" or "i") when `interface`'s changes hold it.
    static void changedProperty(sd_bus_message* message, std::string_view interface, std::string_view property,
                                const char* type, const std::function<void(int)>& apply)
    {
        const char* changed = nullptr;
        // Only changes of the given interface count. Any read error stops the scan without
        // applying anything more.
        if (sd_bus_message_read(message, "s", &changed) < 0 || std::string_view(changed) != interface)
            return;
        if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
            return;
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(message, "s", &name) < 0)
                return;
            int value = 0;
            // Both "b" and "i" are read into an int. Every other property's variant is skipped, so
            // the walk can go on to the next entry.
            if (std::string_view(name) == property && sd_bus_message_read(message, "v", type, &value) >= 0)
                apply(value);
            else if (sd_bus_message_skip(message, "v") < 0)
                return;
            // Leaving the entry moves the reader on to the next dictionary entry.
            sd_bus_message_exit_container(message);
        }
    }

    static Impl& of(void* userdata) { return *static_cast<Impl*>(userdata); }

    static int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        int going = 0;
        if (sd_bus_message_read(message, "b", &going) < 0)
            return 0;
        Impl& impl = of(userdata);
        // Before sleep, the inhibitor is released after the notifications. After wake, a new one
        // is taken, because the old one was given up for the sleep.
        if (going) {
            impl.postPower(WorkspaceNotificationName::willSleep, true);
        } else {
            impl.postPower(WorkspaceNotificationName::didWake, false);
            impl.takeInhibitor();
        }
        return 0;
    }

    static int onPrepareForShutdown(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        int going = 0;
        if (sd_bus_message_read(message, "b", &going) < 0)
            return 0;
        Impl& impl = of(userdata);
        // PrepareForShutdown(false) cancels the power-off, and a new inhibitor is taken because
        // the old one was released when it was announced.
        if (going)
            impl.postPower(WorkspaceNotificationName::willPowerOff, true);
        else
            impl.takeInhibitor(); // the power-off was called off
        return 0;
    }

    static int onLock(sd_bus_message*, void* userdata, sd_bus_error*)
    {
        of(userdata).setLocked(true);
        return 0;
    }

    static int onUnlock(sd_bus_message*, void* userdata, sd_bus_error*)
    {
        of(userdata).setLocked(false);
        return 0;
    }

    // Only LockedHint matters.
    static int onSessionProperties(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        changedProperty(message, sessionInterface, "LockedHint", "b",
                        [&](int value) { of(userdata).setLocked(value != 0); });
        return 0;
    }

    static int onScreenSaverActive(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        int active = 0;
        if (sd_bus_message_read(message, "b", &active) < 0)
            return 0;
        Impl& impl = of(userdata);
        // The freedesktop screen saver always drives the lock state. It drives the display state
        // only when Mutter is absent.
        impl.setLocked(active != 0);
        if (impl.displayFromScreenSaver)
            impl.setDisplayAsleep(active != 0);
        return 0;
    }

    // GNOME's screen saver: only the display.
    static int onGnomeScreenSaverActive(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        int active = 0;
        if (sd_bus_message_read(message, "b", &active) >= 0 && of(userdata).displayFromScreenSaver)
            of(userdata).setDisplayAsleep(active != 0);
        return 0;
    }

    // Mutter's display power state: 0 on; 1 standby, 2 suspend, 3 off; -1 unknown.
    void setPowerSaveMode(int mode)
    {
        // Mode -1 is ignored. Modes 1, 2 and 3 all count as asleep.
        if (mode >= 0)
            setDisplayAsleep(mode != 0);
    }

    static int onDisplayConfigProperties(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        changedProperty(message, displayConfigService, "PowerSaveMode", "i",
                        [&](int mode) { of(userdata).setPowerSaveMode(mode); });
        return 0;
    }

    // The display's sleep and wake: Mutter's power state where it runs, else the screen savers' blanking.
    void watchDisplay()
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int owned = 0;
        // If the NameHasOwner call fails, `owned` stays 0, and the screen savers drive the
        // display.
        if (sd_bus_call_method(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error, &reply, "s", displayConfigService)
            >= 0)
            (void)sd_bus_message_read(reply, "b", &owned);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (!owned) {
            displayFromScreenSaver = true;
            sd_bus_match_signal(session, nullptr, nullptr, nullptr, "org.gnome.ScreenSaver", "ActiveChanged",
                                onGnomeScreenSaverActive, this);
            return;
        }
        // The subscription is made before the current value is read, so a change that arrives in
        // between is not missed.
        sd_bus_match_signal(session, nullptr, displayConfigService, displayConfigPath,
                            "org.freedesktop.DBus.Properties", "PropertiesChanged", onDisplayConfigProperties, this);
        std::int32_t mode = -1;
        if (sd_bus_get_property_trivial(session, displayConfigService, displayConfigPath, displayConfigService,
                                        "PowerSaveMode", &error, 'i', &mode)
                >= 0
            && mode >= 0) {
            std::lock_guard lock(mutex);
            // The initial value is only stored, not posted, so the first notification comes with
            // the first real change.
            displayAsleep = mode != 0;
        }
        sd_bus_error_free(&error);
    }

    // The object path of this process's session, or of the caller's session.
    std::optional<std::string> sessionPath()
    {
        std::optional<std::string> path;
        // The session is looked up by this process's pid first, and with GetSession("auto") only
        // when that fails.
        for (const bool byPid : {true, false}) {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            const int result =
                byPid ? sd_bus_call_method(system, logindService, logindPath, managerInterface, "GetSessionByPID",
                                           &error, &reply, "u", static_cast<std::uint32_t>(::getpid()))
                      : sd_bus_call_method(system, logindService, logindPath, managerInterface, "GetSession", &error,
                                           &reply, "s", "auto");
            const char* object = nullptr;
            if (result >= 0 && sd_bus_message_read(reply, "o", &object) >= 0)
                path = object;
            sd_bus_message_unref(reply);
            sd_bus_error_free(&error);
            if (path)
                break;
        }
        return path;
    }

    void readLockedHint(const std::string& path)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int value = 0;
        if (sd_bus_get_property_trivial(system, logindService, path.c_str(), sessionInterface, "LockedHint", &error,
                                        'b', &value)
            >= 0) {
            std::lock_guard lock(mutex);
            // The initial lock state is stored without being posted.
            locked = value != 0;
        }
        sd_bus_error_free(&error);
    }

    void setUpSystem()
    {
        // Opening the bus can succeed without a working connection. Closing it on failure leaves
        // `system` null, so everything later treats the bus as absent.
        if (sd_bus_open_system(&system) < 0 || !usable(system)) {
            system = sd_bus_flush_close_unref(system);
            return;
        }
        sd_bus_match_signal(system, nullptr, logindService, logindPath, managerInterface, "PrepareForSleep",
                            onPrepareForSleep, this);
        sd_bus_match_signal(system, nullptr, logindService, logindPath, managerInterface, "PrepareForShutdown",
                            onPrepareForShutdown, this);
        // Without a session path, logind's lock signals are not watched, but sleep and shutdown
        // still are.
        if (const auto path = sessionPath()) {
            sd_bus_match_signal(system, nullptr, logindService, path->c_str(), sessionInterface, "Lock", onLock, this);
            sd_bus_match_signal(system, nullptr, logindService, path->c_str(), sessionInterface, "Unlock", onUnlock,
                                this);
            sd_bus_match_signal(system, nullptr, logindService, path->c_str(), "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", onSessionProperties, this);
            readLockedHint(*path);
        }
        takeInhibitor();
    }

    void setUpSession()
    {
        // The user bus follows the same rule: one that does not answer is dropped and left null.
        if (sd_bus_open_user(&session) < 0 || !usable(session)) {
            session = sd_bus_flush_close_unref(session);
            return;
        }
        sd_bus_match_signal(session, nullptr, nullptr, nullptr, "org.freedesktop.ScreenSaver", "ActiveChanged",
                            onScreenSaverActive, this);
        watchDisplay();
    }

    // Whether the bus answers (the connection is made lazily).
    static bool usable(sd_bus* bus)
    {
        const char* name = nullptr;
        // An error here means the connection never came up.
        return sd_bus_get_unique_name(bus, &name) >= 0;
    }

    static void process(sd_bus* bus)
    {
        if (!bus)
            return;
        // Messages are processed until sd_bus_process reports nothing more (0) or an error.
        while (sd_bus_process(bus, nullptr) > 0) {}
    }

    void serve()
    {
        while (running.load()) {
            // Slot 0 is the eventfd. Slots 1 and 2 belong to the buses, and a slot left at -1 is
            // ignored by poll.
            pollfd fds[3] = {{wakeFd.get(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
            int timeout = -1;
            sd_bus* buses[2] = {system, session};
            for (int i = 0; i < 2; ++i) {
                if (!buses[i])
                    continue;
                fds[i + 1].fd = sd_bus_get_fd(buses[i]);
                fds[i + 1].events = static_cast<short>(sd_bus_get_events(buses[i]));
                std::uint64_t usec = 0;
                // Instead of working out how long until the bus's deadline, the loop polls again
                // after 10 ms whenever any deadline is pending.
                if (sd_bus_get_timeout(buses[i], &usec) > 0 && usec != UINT64_MAX)
                    timeout = 10; // a pending timeout: look again soon
            }
            ::poll(fds, 3, timeout);
            // Both buses are processed after every wake-up, even a timeout, so no queued message
            // waits for the next event.
            process(system);
            process(session);
        }
    }
};

LogindPowerEventSource::LogindPowerEventSource() : impl_(std::make_shared<Impl>()) {}

// Stopping here joins the thread before Impl can be released.
LogindPowerEventSource::~LogindPowerEventSource() { stop(); }

void LogindPowerEventSource::setBeforeRelease(std::function<void()> hook)
{
    std::lock_guard lock(impl_->mutex);
    impl_->beforeRelease = std::move(hook);
}

bool LogindPowerEventSource::start()
{
    Impl& impl = *impl_;
    // A second start while running does nothing.
    if (impl.running.load())
        return true;
    impl.wakeFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The thread reports through the promise once setup is done. start() waits on it, so the
    // `ready` reference captured by the thread stays valid until set_value.
    std::promise<bool> ready;
    auto started = ready.get_future();
    impl.running = true;
    impl.thread = std::thread([&impl, &ready] {
        impl.setUpSystem();
        impl.setUpSession();
        const bool any = impl.system || impl.session;
        // `running` is cleared before the result is reported, so a failed start leaves the source
        // stopped and able to start again.
        if (!any)
            impl.running = false;
        ready.set_value(any);
        if (any) {
            // Messages queued during setup are handled before the first poll.
            Impl::process(impl.system);
            Impl::process(impl.session);
            impl.serve();
        }
    });
    if (started.get())
        return true;
    // On failure the thread has already finished its work. It is joined so that `thread` is no
    // longer joinable.
    impl.thread.join();
    impl.closeBuses();
    Foundation::Console::printError("No D-Bus system or session bus: sleep, wake and lock events will not be seen.");
    return false;
}

void LogindPowerEventSource::stop()
{
    Impl& impl = *impl_;
    // After a failed start the thread is already joined, so only the closing below runs.
    if (impl.thread.joinable()) {
        impl.running = false;
        const std::uint64_t one = 1;
        // Writing 1 to the eventfd wakes the poll, so serve() sees `running` cleared.
        [[maybe_unused]] const auto written = ::write(impl.wakeFd.get(), &one, sizeof one);
        impl.thread.join();
    }
    impl.closeBuses();
    std::lock_guard lock(impl.mutex);
    // Closing the inhibitor on stop means logind no longer waits for this process.
    impl.inhibitor.reset();
}

bool LogindPowerEventSource::holdsInhibitor() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->inhibitor.valid();
}

} // namespace SystemPlatform
