/*
 * Runs test doubles for desktop services over D-Bus. PrivateBus starts a dbus-daemon on a socket
 * under a folder and points one bus-address variable at it until it is destroyed. FakeLogind opens
 * the system and session buses from whatever those variables name, then serves logind's manager
 * and session objects from one worker thread. Every bus call is made on that thread: public
 * methods queue a closure under the mutex and wake the loop through an eventfd. Data the test
 * reads back (inhibitor pipes, call log, property values) sits under the same mutex.
 */
#include "tests/App/FakeLogind.h"

#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/Process.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// True once a stream connect to the socket succeeds. A path that does not fit in sun_path, with
// room for its terminator, counts as not listening.
bool acceptsConnections(const fs::path& socket)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (path.size() >= sizeof address.sun_path)
        return false;
    // The address was zero-initialised, so the copied path is already terminated.
    path.copy(address.sun_path, path.size());
    Foundation::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.get() >= 0 && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

struct PrivateBus::Daemon {
    std::unique_ptr<Foundation::Process> process;
};

// Saves the variable's current value for the destructor before starting the daemon. The variable
// is changed only if the daemon launched.
PrivateBus::PrivateBus(const fs::path& folder, const char* variable)
    : daemon_(std::make_unique<Daemon>()), variable_(variable)
{
    if (const char* old = std::getenv(variable))
        previous_ = old;
    fs::create_directories(folder);
    const fs::path socket = folder / "bus";
    Foundation::ProcessOptions options;
    options.standardOutput = Foundation::ProcessOutput::discard;
    options.standardError = Foundation::ProcessOutput::discard;
    daemon_->process = std::make_unique<Foundation::Process>(
        AERLO_DBUS_DAEMON,
        std::vector<std::string> {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()},
        options);
    // A socket left by an earlier bus at this path would be taken for the new one.
    std::error_code ignored;
    fs::remove(socket, ignored);
    if (!daemon_->process->run().ok())
        return;
    // The socket's file appears when the bus binds it, before it listens: it is ready once it takes a connection.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Tries a connection every 5 ms for up to ten seconds. running_ keeps the last result, so
    // running() is false if the bus never listened in time; the variable is still exported in that
    // case.
    while (!(running_ = acceptsConnections(socket)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::setenv(variable, ("unix:path=" + socket.string()).c_str(), 1);
}

PrivateBus::~PrivateBus()
{
    // Puts the environment back before the bus stops, so later code never sees the address of a
    // dead bus.
    if (previous_)
        ::setenv(variable_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(variable_.c_str());
    if (daemon_->process && daemon_->process->isLaunched()) {
        daemon_->process->terminate();
        // A bus still running after the wait is reaped in the background once it ends.
        static_cast<void>(daemon_->process->waitUntilExit(5.0));
    }
}

// Bus state touched only by the worker thread, plus the mutex-guarded fields shared with the test
// thread. The slots keep the exported objects alive until the destructor drops them after the
// join.
struct FakeLogind::Impl {
    sd_bus* system = nullptr;
    sd_bus* session = nullptr;
    sd_bus_slot* managerSlot = nullptr;
    sd_bus_slot* sessionSlot = nullptr;
    sd_bus_slot* displaySlot = nullptr;
    Foundation::FileDescriptor wakeFd;
    std::atomic<bool> running {true};
    std::thread thread;

    mutable std::mutex mutex;
    std::deque<std::function<void()>> commands;
    // Read ends of the pipes handed out by Inhibit; a read end reports hang-up once every copy of
    // its write end is closed.
    std::vector<Foundation::FileDescriptor> inhibitors; // read ends
    std::vector<std::string> calls;
    bool lockedHint = false;
    bool refuseInhibit = false;
    std::int32_t powerSaveMode = 0;
    bool serving = false;

    // Answers Inhibit with the write end of a new pipe. sd-bus duplicates the descriptor into the
    // reply, and ends[1] closes on return, so the caller's copy becomes the only write end.
    static int inhibit(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        auto& impl = *static_cast<Impl*>(userdata);
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0)
            return -EINVAL;
        // Recorded before the reply: a caller that has its answer finds the call here.
        std::unique_lock lock(impl.mutex);
        impl.calls.push_back(std::string(what) + " " + mode);
        // A refused call is still logged above, so a test can check that it was attempted.
        if (impl.refuseInhibit) {
            lock.unlock();
            return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");
        }
        Foundation::FileDescriptor ends[2];
        if (!Foundation::FileDescriptor::openPipe(ends))
            return -errno;
        const int given = ends[1].get();
        impl.inhibitors.push_back(std::move(ends[0]));
        lock.unlock();
        return sd_bus_reply_method_return(message, "h", given);
    }

    // Reads the pid only to check the argument; every caller gets the same session path.
    static int sessionByPid(sd_bus_message* message, void*, sd_bus_error*)
    {
        std::uint32_t pid = 0;
        if (sd_bus_message_read(message, "u", &pid) < 0)
            return -EINVAL;
        return sd_bus_reply_method_return(message, "o", sessionPath);
    }

    // A property's getter: the field's value now, as an int of D-Bus type `type` ('b' or 'i').
    template <auto field, char type>
    static int property(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                        sd_bus_error*)
    {
        auto& impl = *static_cast<Impl*>(userdata);
        int value = 0;
        {
            std::lock_guard lock(impl.mutex);
            // The pointer-to-member picks the field, so one getter serves both the bool and the
            // int32 property; both fit in an int.
            value = impl.*field;
        }
        const char signature[] = {type, '\0'};
        return sd_bus_message_append(reply, signature, value);
    }

    static const sd_bus_vtable* managerTable()
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("GetSessionByPID", "u", "o", sessionByPid, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
            SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
            SD_BUS_VTABLE_END,
        };
        return table;
    }

    static const sd_bus_vtable* displayConfigTable()
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("PowerSaveMode", "i", (property<&Impl::powerSaveMode, 'i'>), 0,
                            SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_VTABLE_END,
        };
        return table;
    }

    static const sd_bus_vtable* sessionTable()
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("LockedHint", "b", (property<&Impl::lockedHint, 'b'>), 0,
                            SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
            SD_BUS_SIGNAL("Lock", "", 0),
            SD_BUS_SIGNAL("Unlock", "", 0),
            SD_BUS_VTABLE_END,
        };
        return table;
    }

    // Opens both buses and exports the manager and session objects on the system bus under
    // logind's well-known name. The display-config object is added later, on request.
    bool setUp()
    {
        if (sd_bus_open_system(&system) < 0 || sd_bus_open_user(&session) < 0)
            return false;
        if (sd_bus_add_object_vtable(system, &managerSlot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     managerTable(), this)
                < 0
            || sd_bus_add_object_vtable(system, &sessionSlot, sessionPath, "org.freedesktop.login1.Session",
                                        sessionTable(), this)
                   < 0)
            return false;
        return sd_bus_request_name(system, "org.freedesktop.login1", 0) >= 0;
    }

    // The thread's body. It reports whether setUp worked through the promise, then loops: run
    // queued commands, let each bus handle everything pending, then sleep in poll for up to 50 ms
    // or until the eventfd or a bus fd is ready.
    void run(std::promise<bool>& ready)
    {
        const bool ok = setUp();
        {
            std::lock_guard lock(mutex);
            serving = ok;
        }
        ready.set_value(ok);
        if (!ok)
            return;
        while (running.load()) {
            for (;;) {
                std::function<void()> command;
                {
                    std::lock_guard lock(mutex);
                    // Commands run one at a time and outside the lock, so a command may itself
                    // take the mutex.
                    if (commands.empty())
                        break;
                    command = std::move(commands.front());
                    commands.pop_front();
                }
                command();
            }
            while (sd_bus_process(system, nullptr) > 0) {}
            while (sd_bus_process(session, nullptr) > 0) {}
            pollfd fds[3] = {{wakeFd.get(), POLLIN, 0},
                             {sd_bus_get_fd(system), static_cast<short>(sd_bus_get_events(system)), 0},
                             {sd_bus_get_fd(session), static_cast<short>(sd_bus_get_events(session)), 0}};
            ::poll(fds, 3, 50);
            std::uint64_t count = 0;
            // Clears the eventfd's counter. It is non-blocking, so when nothing was written the
            // read just fails and the loop goes on.
            [[maybe_unused]] const auto got = ::read(wakeFd.get(), &count, sizeof count);
        }
    }

    // Queues a closure for the worker thread and bumps the eventfd so poll returns at once rather
    // than after its timeout.
    void send(std::function<void()> command)
    {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd.get(), &one, sizeof one);
    }

    // A value means a manager signal with one bool argument (e.g. emitPrepareForSleep(true) sends
    // PrepareForSleep(true)); no value means an argument-less signal on the session object, as for
    // Lock and Unlock.
    void emit(const char* member, std::optional<bool> value)
    {
        send([this, member, value] {
            if (value)
                sd_bus_emit_signal(system, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", member, "b",
                                   int(*value));
            else
                sd_bus_emit_signal(system, sessionPath, "org.freedesktop.login1.Session", member, "");
            // Writes the queued signal out now instead of leaving it to the next pass of the loop.
            sd_bus_flush(system);
        });
    }
};

// The eventfd must exist before the thread starts polling it. The wait makes serving() report the
// outcome of setUp as soon as construction returns.
FakeLogind::FakeLogind() : impl_(std::make_unique<Impl>())
{
    impl_->wakeFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::promise<bool> ready;
    auto started = ready.get_future();
    impl_->thread = std::thread([this, &ready] { impl_->run(ready); });
    started.wait();
}

// Clears the flag, then queues an empty command so poll wakes and the loop sees the flag. Slots
// and buses are released only after the join, when no other thread uses them.
FakeLogind::~FakeLogind()
{
    impl_->running = false;
    impl_->send([] {});
    impl_->thread.join();
    sd_bus_slot_unref(impl_->managerSlot);
    sd_bus_slot_unref(impl_->sessionSlot);
    sd_bus_slot_unref(impl_->displaySlot);
    sd_bus_flush_close_unref(impl_->system);
    sd_bus_flush_close_unref(impl_->session);
}

bool FakeLogind::serving() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->serving;
}

void FakeLogind::emitPrepareForSleep(bool start) { impl_->emit("PrepareForSleep", start); }
void FakeLogind::emitPrepareForShutdown(bool start) { impl_->emit("PrepareForShutdown", start); }
void FakeLogind::emitLock() { impl_->emit("Lock", std::nullopt); }
void FakeLogind::emitUnlock() { impl_->emit("Unlock", std::nullopt); }

// The value changes on the worker thread just before PropertiesChanged, so a client that re-reads
// LockedHint on the signal gets the new value.
void FakeLogind::setLockedHint(bool locked)
{
    impl_->send([impl = impl_.get(), locked] {
        {
            std::lock_guard lock(impl->mutex);
            impl->lockedHint = locked;
        }
        sd_bus_emit_properties_changed(impl->system, sessionPath, "org.freedesktop.login1.Session", "LockedHint",
                                       nullptr);
        sd_bus_flush(impl->system);
    });
}

void FakeLogind::emitScreenSaverActive(bool active)
{
    impl_->send([impl = impl_.get(), active] {
        sd_bus_emit_signal(impl->session, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                           "ActiveChanged", "b", int(active));
        sd_bus_flush(impl->session);
    });
}

void FakeLogind::emitGnomeScreenSaverActive(bool active)
{
    impl_->send([impl = impl_.get(), active] {
        sd_bus_emit_signal(impl->session, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", "b",
                           int(active));
        sd_bus_flush(impl->session);
    });
}

// Blocks until the worker thread has tried to export the object and take the name on the session
// bus. owned lives on this stack frame, and that holds because result.get() does not return before
// set_value runs.
bool FakeLogind::ownDisplayConfig(int mode)
{
    std::promise<bool> owned;
    auto result = owned.get_future();
    impl_->send([impl = impl_.get(), mode, &owned] {
        {
            std::lock_guard lock(impl->mutex);
            impl->powerSaveMode = mode;
        }
        // The initial mode is stored before the object is exported, so the first Get already
        // answers with it.
        owned.set_value(sd_bus_add_object_vtable(impl->session, &impl->displaySlot, "/org/gnome/Mutter/DisplayConfig",
                                                 "org.gnome.Mutter.DisplayConfig", Impl::displayConfigTable(), impl)
                            >= 0
                        && sd_bus_request_name(impl->session, "org.gnome.Mutter.DisplayConfig", 0) >= 0);
    });
    return result.get();
}

void FakeLogind::setPowerSaveMode(int mode)
{
    impl_->send([impl = impl_.get(), mode] {
        {
            std::lock_guard lock(impl->mutex);
            impl->powerSaveMode = mode;
        }
        sd_bus_emit_properties_changed(impl->session, "/org/gnome/Mutter/DisplayConfig",
                                       "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", nullptr);
        sd_bus_flush(impl->session);
    });
}

void FakeLogind::refuseInhibit(bool refuse)
{
    std::lock_guard lock(impl_->mutex);
    impl_->refuseInhibit = refuse;
}

std::size_t FakeLogind::inhibitorsTaken() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->inhibitors.size();
}

// A zero-timeout poll returns 0 while no write end has been closed; once the caller drops its end,
// the hang-up makes poll return 1.
bool FakeLogind::inhibitorHeld(std::size_t index) const
{
    int fd = -1;
    {
        std::lock_guard lock(impl_->mutex);
        if (index >= impl_->inhibitors.size())
            return false;
        fd = impl_->inhibitors[index].get();
    }
    pollfd entry {fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 0; // the far end closed: POLLHUP
}

std::vector<std::string> FakeLogind::inhibitCalls() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->calls;
}
