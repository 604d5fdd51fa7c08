/*
 * Serves the simulated machine over a Unix stream socket. start() refuses when another server
 * answers, writes a fresh token file and listens; run() polls the socket and a wake pipe, starting
 * a thread for each client that greets it and then answers its frames in order. clients_ is the
 * only state the accepting thread shares with the client threads, and mutex_ guards it; each
 * client thread sets its done flag when it ends, and the next accept joins and removes it. A byte
 * on the wake pipe, from stop() or a control "stop", ends run(), which shuts down every client,
 * joins its thread and removes the socket and token files.
 */
#include "Tools/smcsim/SmcsimServer.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Posix.h"
#include "Platform/SMC/SocketSmcProtocol.h"
#include "Platform/SMC/SocketSmcReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Aerlo {

namespace {

using Protocol = IOKit::SocketSmcProtocol;

// The result is the OR of the XORs of all bytes, zero only when every byte matches; the loop
// visits every byte wherever the first difference lies.
bool sameToken(std::string_view presented, const std::string& token)
{
    if (presented.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ token[i]);
    return difference == 0;
}

// Starts a reply (kept from the last one, so that its storage is reused) with a result code.
void setResult(std::string& reply, IOKit::kern_return_t code)
{
    // Every reply begins with the four-byte result code; clear() keeps the capacity for the next
    // reply.
    reply.clear();
    Protocol::putU32(reply, code);
}

} // namespace

SmcsimServer::SmcsimServer(std::shared_ptr<SimulatedMachine> machine, Options options)
    : machine_(std::move(machine)), options_(std::move(options))
{
    (void)Foundation::FileDescriptor::openPipe(wake_, O_NONBLOCK); // start() says when there is none
}

// The clients are joined first. listenFd_ is still open only when start() succeeded and run()
// never reset it, so only then are the files left to remove here.
SmcsimServer::~SmcsimServer()
{
    {
        std::lock_guard lock(mutex_);
        reapLocked(true);
    }
    if (listenFd_) { // started, never run
        listenFd_.reset();
        ::unlink(options_.socketPath.c_str());
        ::unlink(tokenPath().c_str());
    }
}

std::filesystem::path SmcsimServer::tokenPath() const { return Protocol::tokenPath(options_.socketPath); }

// Finished clients stay in the list until reaped, so they are skipped in this count.
std::size_t SmcsimServer::clientCount() const
{
    std::lock_guard lock(mutex_);
    std::size_t live = 0;
    for (const Client& client : clients_)
        live += client.done ? 0 : 1;
    return live;
}

bool SmcsimServer::writeToken()
{
    // Each start makes a new token. The unlink lets O_EXCL create the file even when an old token
    // is left over, and O_NOFOLLOW refuses a symbolic link at the path.
    token_ = Protocol::makeToken();
    const std::filesystem::path path = tokenPath();
    ::unlink(path.c_str());
    const Foundation::FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return false;
    const std::string line = token_ + "\n";
    // fchmod makes the mode exactly 0600 whatever the umask; a short write counts as a failure.
    return ::fchmod(fd.get(), 0600) == 0
           && ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool SmcsimServer::start()
{
    const std::filesystem::path& path = options_.socketPath;
    if (!wake_[0]) {
        Foundation::Console::printError("smcsim: cannot make a wake pipe");
        return false;
    }
    // A connection within one second means a live server already owns the path.
    if (const Foundation::FileDescriptor live(Protocol::connectTo(path, std::chrono::seconds(1))); live) {
        Foundation::Console::printError("smcsim: another simulator is serving on " + path.string());
        return false;
    }
    std::error_code ignored;
    // Errors are ignored here; a missing directory then shows up as a failure to write the token.
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!writeToken()) {
        Foundation::Console::printError("smcsim: cannot write the token " + tokenPath().string() + ": "
                                        + Foundation::errnoText(errno));
        return false;
    }
    // When listening fails, the token just written is removed, so a failed start leaves no token
    // file.
    const auto listening = Protocol::listenOn(path);
    if (!listening) {
        ::unlink(tokenPath().c_str());
        Foundation::Console::printError("smcsim: " + listening.error());
        return false;
    }
    listenFd_.reset(*listening);
    return true;
}

void SmcsimServer::stop()
{
    // If the nonblocking pipe is full, unread bytes are already waiting, so poll still wakes and
    // the failed write does no harm.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1].get(), &byte, 1);
}

// With all false, only finished clients are joined. With all true, every socket is shut down first
// so that a blocked receive returns and its thread can end. Joining under mutex_ cannot deadlock,
// because client threads never take it.
void SmcsimServer::reapLocked(bool all)
{
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (!all && !it->done) {
            ++it;
            continue;
        }
        if (all)
            ::shutdown(it->fd.get(), SHUT_RDWR);
        if (it->thread.joinable())
            it->thread.join();
        it = clients_.erase(it);
    }
}

void SmcsimServer::run()
{
    if (!listenFd_)
        return;
    for (;;) {
        pollfd fds[2] = {{listenFd_.get(), POLLIN, 0}, {wake_[0].get(), POLLIN, 0}};
        // An infinite wait; EINTR is retried, and any other poll error ends serving.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The wake pipe is checked first, so a stop wins over a connection waiting to be accepted.
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        Foundation::FileDescriptor fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        std::lock_guard lock(mutex_);
        // Finished clients are reaped on every accept, even a failed one, so the list holds the
        // live clients plus those that ended since the last accept.
        reapLocked(false);
        if (!fd)
            continue;
        // A list keeps the reference that the thread captures valid while other clients are added
        // and erased; the fd is in place before the thread starts.
        Client& client = clients_.emplace_back();
        client.fd = std::move(fd);
        client.thread = std::thread([this, &client] { serve(client); });
    }
    {
        std::lock_guard lock(mutex_);
        reapLocked(true);
    }
    listenFd_.reset();
    ::unlink(options_.socketPath.c_str());
    ::unlink(tokenPath().c_str());
}

// One client's conversation: its privilege, the user-client connections it opened, and the reply
// buffer kept between requests.
struct SmcsimServer::Session {
    // The fd is borrowed from the Client, which owns it.
    int fd = -1;
    bool privileged = false;
    // Only handles that this session opened can be called or closed, and those still open are
    // closed when the session ends.
    std::set<std::uint32_t> handles;
    std::string reply;
    bool stopAfter = false;
};

bool SmcsimServer::greet(Session& session, IOKit::SocketSmcReader& reader)
{
    Protocol::Frame frame;
    // The first frame must be a hello of exactly helloSize bytes with the right magic and version;
    // anything else ends the conversation unanswered.
    if (reader.receive(frame) != Protocol::Status::ok || frame.op != Protocol::Op::hello
        || frame.payload.size() != Protocol::helloSize || Protocol::u32At(frame.payload, 0) != Protocol::magic
        || Protocol::u32At(frame.payload, 4) != Protocol::version)
        return false;
    if (frame.payload[8] != 0) {
        const auto uid = Protocol::peerUid(session.fd);
        // A peer whose uid cannot be read can still gain privilege through the token at offset 12.
        session.privileged = (uid && *uid == options_.privilegedUid)
                             || sameToken(std::string_view(frame.payload).substr(12, Protocol::tokenSize), token_);
    }
    // The reply is the result code, one privilege byte and three zero bytes: eight bytes.
    setResult(session.reply, IOKit::kIOReturnSuccess);
    session.reply.push_back(session.privileged ? 1 : 0);
    session.reply.append(3, '\0');
    return Protocol::send(session.fd, Protocol::Op::hello, session.reply);
}

bool SmcsimServer::openConnection(Session& session, std::string_view payload)
{
    const auto type = Protocol::u32At(payload, 0);
    if (!type || payload.size() != 4)
        return false;
    std::uint32_t handle = 0;
    const auto code = machine_->device()->open(*type, session.privileged, handle);
    if (code == IOKit::kIOReturnSuccess)
        session.handles.insert(handle);
    setResult(session.reply, code);
    Protocol::putU32(session.reply, handle);
    return true;
}

bool SmcsimServer::callDevice(Session& session, std::string_view payload)
{
    // The payload is the handle (4 bytes), the selector (4 bytes) and one record; checking the
    // size first keeps both dereferences of u32At in range.
    if (payload.size() != 8 + IOKit::kSMCRecordSize)
        return false;
    const std::uint32_t handle = *Protocol::u32At(payload, 0);
    IOKit::SMCRecord input {};
    IOKit::SMCRecord output {};
    std::copy(payload.begin() + 8, payload.end(), input.begin());
    // A handle from another session never reaches the device and gets MACH_SEND_INVALID_DEST, with
    // a zeroed output record.
    const auto code = session.handles.contains(handle)
                          ? machine_->device()->call(handle, *Protocol::u32At(payload, 4), input, output)
                          : IOKit::MACH_SEND_INVALID_DEST;
    setResult(session.reply, code);
    session.reply.append(reinterpret_cast<const char*>(output.data()), output.size());
    return true;
}

bool SmcsimServer::closeConnection(Session& session, std::string_view payload)
{
    const auto handle = Protocol::u32At(payload, 0);
    if (!handle || payload.size() != 4)
        return false;
    auto code = IOKit::MACH_SEND_INVALID_DEST;
    if (session.handles.contains(*handle)) {
        code = machine_->device()->close(*handle);
        // A handle is forgotten only when its close succeeds; otherwise it is closed again when
        // the session ends.
        if (code == IOKit::kIOReturnSuccess)
            session.handles.erase(*handle);
    }
    setResult(session.reply, code);
    return true;
}

bool SmcsimServer::control(Session& session, std::string_view payload)
{
    // An unprivileged control gets a JSON error, but the conversation goes on.
    if (!session.privileged) {
        session.reply = R"json({"ok":false,"error":"control needs privilege (the token next to the socket)"})json";
        return true;
    }
    const auto answer = machine_->control(payload);
    session.reply = answer.text;
    session.stopAfter = answer.stop;
    return true;
}

bool SmcsimServer::answer(Session& session, const Protocol::Frame& frame)
{
    // Both are reset for every request, so no earlier reply or stop can carry over.
    session.reply.clear();
    session.stopAfter = false;
    switch (frame.op) {
    case Protocol::Op::open:
        return openConnection(session, frame.payload);
    case Protocol::Op::call:
        return callDevice(session, frame.payload);
    case Protocol::Op::close:
        return closeConnection(session, frame.payload);
    case Protocol::Op::control:
        return control(session, frame.payload);
    case Protocol::Op::hello:
        break;
    }
    // A second hello ends the conversation.
    return false; // a second hello
}

void SmcsimServer::serve(Client& client)
{
    Session session;
    session.fd = client.fd.get();
    IOKit::SocketSmcReader reader(client.fd.get(), Protocol::activeWait);
    bool alive = greet(session, reader);
    Protocol::Frame frame;
    while (alive && reader.receive(frame) == Protocol::Status::ok) {
        // Each reply is sent with the request's op. stop() runs only after the reply has been
        // sent, so the client sees {"ok":true} before the server shuts down.
        alive = answer(session, frame) && Protocol::send(client.fd.get(), frame.op, session.reply);
        if (session.stopAfter)
            stop();
    }
    for (std::uint32_t handle : session.handles)
        machine_->device()->close(handle);
    ::shutdown(client.fd.get(), SHUT_RDWR); // the peer sees the end now; the fd closes when reaped
    // Set last, so that the accepting thread reaps this client only after its handles are closed
    // and its socket is shut down.
    client.done = true;
}

} // namespace Aerlo
