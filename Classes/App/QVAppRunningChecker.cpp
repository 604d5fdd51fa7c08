/*
 * Makes a newly started copy of the program ask an older copy to quit, then take over as the
 * listener. postTellOldSameAppToQuit connects to a Unix socket at a per-bundle path and sends
 * "quit". It waits until the old copy closes the connection or waitSeconds pass, then binds the
 * same path and serves it on a background thread. serve accepts clients and reads exactly the
 * four-byte request. It keeps the accepted connection open in held_ and calls the quit handler.
 * mutex_ guards the handler, the listening flag, the stop pipe's write end, the thread handle and
 * held_. stopListening wakes the thread through the pipe.
 */
#include "Classes/App/QVAppRunningChecker.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Posix.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Kit/Application.h"
#include "Platform/System/ProcessApplicationLauncher.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Aerlo {

namespace {

constexpr char quitRequest[] = "quit";

Foundation::SharedInstance<QVAppRunningChecker>& instance()
{
    static Foundation::SharedInstance<QVAppRunningChecker> shared;
    return shared;
}

} // namespace

QVAppRunningChecker& QVAppRunningChecker::shared() { return instance().get(); }

void QVAppRunningChecker::resetForTesting() { instance().resetForTesting(); }

// The default handler moves to the main queue because serve calls it on the listening thread.
QVAppRunningChecker::QVAppRunningChecker()
    : quitHandler_([] { Foundation::DispatchQueue::main().async([] { Kit::Application::shared().terminate(); }); })
{
}

QVAppRunningChecker::~QVAppRunningChecker() { stopListening(); }

std::filesystem::path QVAppRunningChecker::socketPath()
{
    // Without a bundle identifier a fixed fallback is used, so all such copies share one path.
    const std::string identifier = Foundation::Bundle::main().bundleIdentifier().value_or("com.norvane.AerloOffline");
    return SystemPlatform::ProcessApplicationLauncher::registrationSocket(identifier);
}

void QVAppRunningChecker::setQuitHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    quitHandler_ = std::move(handler);
}

void QVAppRunningChecker::postTellOldSameAppToQuit()
{
    // A copy that is already listening does nothing, so a repeated call neither sends quit to
    // itself nor binds twice.
    if (isListening())
        return;
    tellOldCopyToQuit();
    listen();
}

void QVAppRunningChecker::tellOldCopyToQuit()
{
    const auto address = Foundation::unixAddress(socketPath());
    if (!address)
        return;
    Foundation::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return;
    // Sends the request without its terminating NUL. MSG_NOSIGNAL turns a closed peer into an
    // error instead of SIGPIPE. Any failure returns at once, including the case where no old copy
    // is listening.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0
        || ::send(fd.get(), quitRequest, sizeof quitRequest - 1, MSG_NOSIGNAL)
               != static_cast<ssize_t>(sizeof quitRequest - 1))
        return;
    // The old copy holds the connection until its process ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    bool gone = false;
    while (!gone) {
        // The time left is recomputed on each pass, so interrupted polls do not stretch the total
        // wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry {fd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte;
        const ssize_t got = ::recv(fd.get(), &byte, 1, 0);
        // Zero bytes means the old copy closed the connection, and a real receive error also
        // counts as gone. EINTR and EAGAIN keep the loop waiting.
        gone = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
    }
    fd.reset();
    if (!gone)
        Foundation::Console::print("旧的应用没有在 3 秒内退出");
}

void QVAppRunningChecker::listen()
{
    const std::filesystem::path path = socketPath();
    const auto address = Foundation::unixAddress(path);
    if (!address)
        return;
    std::error_code error;
    // Errors are ignored here. A socket file left behind is removed before bind, and any real
    // problem shows up as a bind failure.
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::remove(path, error);
    Foundation::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return;
    Foundation::FileDescriptor stopper[2];
    // Any failure in bind, listen or opening the pipe returns with listening_ still false and no
    // thread started.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0
        || ::listen(listener.get(), 4) != 0 || !Foundation::FileDescriptor::openPipe(stopper))
        return;
    // Shared with the thread, so the listening socket and the pipe's read end live as long as
    // serve runs, even after stopListening detaches it.
    auto listening = std::make_shared<Listening>(Listening {std::move(listener), std::move(stopper[0])});
    std::lock_guard lock(mutex_);
    listening_ = true;
    stopWriter_ = std::move(stopper[1]);
    // The thread captures this; the destructor calls stopListening, which stops the thread before
    // the object goes.
    thread_ = std::thread([this, listening] { serve(*listening); });
}

void QVAppRunningChecker::serve(const Listening& listening)
{
    const int listener = listening.listener.get();
    const int stopper = listening.stopReader.get();
    for (;;) {
        pollfd entries[2] = {{listener, POLLIN, 0}, {stopper, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A byte on the stop pipe ends the loop, even when a client is also waiting.
        if (entries[1].revents != 0)
            return;
        Foundation::FileDescriptor client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        char request[sizeof quitRequest - 1];
        std::size_t got = 0;
        pollfd entry {client.get(), POLLIN, 0};
        // Waits up to a second for each read of the rest of the request, so a slow or silent
        // client is dropped.
        while (got<sizeof request&& ::poll(&entry, 1, 1000)> 0) {
            const ssize_t n = ::recv(client.get(), request + got, sizeof request - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // Anything other than exactly "quit" is closed and ignored.
        if (got != sizeof request || std::memcmp(request, quitRequest, sizeof request) != 0)
            continue;
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            // Kept open, so the requester's wait ends only when this side closes it: in
            // stopListening or when the process ends.
            held_.push_back(std::move(client));
            // The handler is copied under the lock and called outside it, so it may call
            // setQuitHandler or stopListening without deadlocking.
            handler = quitHandler_;
        }
        if (handler)
            handler();
    }
}

void QVAppRunningChecker::stopListening()
{
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        // One byte wakes serve's poll.
        if (stopWriter_)
            (void)!::write(stopWriter_.get(), "x", 1);
        thread = std::move(thread_);
    }
    // Joining the current thread from itself would throw, which is why the same-thread case
    // detaches.
    if (thread.joinable()) {
        // Stopped from its own thread (a quit handler): it ends on its own once the handler returns.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    std::lock_guard lock(mutex_);
    // The socket file is removed only when this instance was listening, so a copy that never bound
    // the path leaves it alone.
    if (listening_) {
        std::error_code error;
        std::filesystem::remove(socketPath(), error);
    }
    listening_ = false;
    stopWriter_.reset();
    // Closing the held connections lets any waiting requester see end of file.
    held_.clear();
}

bool QVAppRunningChecker::isListening() const
{
    std::lock_guard lock(mutex_);
    return listening_;
}

} // namespace Aerlo
