/*
 * Client side of a Connection over a Unix-domain socket. A Session wraps one socket. readSession
 * reads it on the TransportState's private queue and hands each decoded reply to the state. Link
 * gives senders one write turn at a time and connects on demand, waiting for the service's
 * greeting before writing anything. It registers each message's awaited reply on the session's
 * number, then writes it, and retries once on a fresh session when the peer went away.
 * TransportState keeps the books on prepared, awaited and failed messages.
 */
#include "Platform/XPC/Connection.h"

#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/Posix.h"
#include "Platform/XPC/Socket.h"
#include "Platform/XPC/TransportState.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <system_error>

namespace XPC {

namespace {

// One underlying socket connection.
struct Session {
    Socket socket;
    std::uint64_t number = 0;
    MessageCodec decoder; // touched only on the private queue
    std::atomic<bool> ended {false};
};

// Ends a session once: stops reading it and fails the replies still awaited on it.
void endSession(TransportState& state, Session& session, const Error& error)
{
    // exchange lets the teardown run once, even when the reader and senders race to end the same
    // session.
    if (session.ended.exchange(true))
        return;
    state.queue().unwatch(session.socket.fd());
    session.socket.shutdown(true, true);
    state.endSession(session.number, error);
}

// Runs on the private queue whenever the session's socket is readable or hung up.
void readSession(const std::weak_ptr<TransportState>& weakState, const std::shared_ptr<Session>& session)
{
    auto state = weakState.lock();
    if (!state || session->ended)
        return;
    std::array<char, 16384> buffer;
    const ssize_t n = session->socket.read(buffer.data(), buffer.size());
    // -1 leaves the session open. A count of 0 or any other negative one ends it.
    if (n == -1)
        return;
    if (n <= 0) {
        endSession(*state, *session, state->makeError(Error::Code::connectionInterrupted));
        return;
    }
    auto result = session->decoder.feed(buffer.data(), static_cast<std::size_t>(n));
    for (const Message& message : result.messages) {
        auto reply = MessageCodec::parseReply(message);
        // A non-reply ends the session. Replies already passed on from this read stay delivered.
        if (!reply) {
            endSession(*state, *session, state->makeError(Error::Code::replyInvalid, "not a reply"));
            return;
        }
        state->receive(*reply);
    }
    // Messages decoded before the bad bytes are delivered first.
    if (result.error != DecodeError::none)
        endSession(*state, *session, state->makeError(Error::Code::replyInvalid, MessageCodec::describe(result.error)));
}

// The service speaks first once it has admitted the connection, and nothing may be written before:
// waits for its greeting. False (with `error`) when it says it refuses this process (EACCES), when the
// connection ends first (ECONNRESET: no refusal, the service may be going away), or when it says anything else.
bool awaitAdmission(const Socket& socket, Socket::Deadline deadline, int& error)
{
    MessageCodec decoder;
    for (;;) {
        // Each poll waits only for the time left, so admission never outlasts the sender's
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready {socket.fd(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            error = ETIMEDOUT;
            return false;
        }
        // One byte at a time: what follows the greeting belongs to the session's reader.
        char byte = 0;
        const ssize_t n = socket.read(&byte, 1);
        if (n == -1)
            continue;
        if (n <= 0) {
            error = ECONNRESET;
            return false;
        }
        auto result = decoder.feed(&byte, 1);
        // The first complete message, or a decode error, decides. A greeting gives true with error
        // 0, a refusal gives EACCES, and anything else, a decode error included, gives EPROTO.
        if (!result.messages.empty() || result.error != DecodeError::none) {
            const bool said = result.error == DecodeError::none;
            const bool greeted = said && MessageCodec::isGreeting(result.messages.front());
            error = greeted ? 0 : said && MessageCodec::isRefusal(result.messages.front()) ? EACCES : EPROTO;
            return greeted;
        }
    }
}

} // namespace

struct Connection::Link {
    std::shared_ptr<TransportState> state;
    std::filesystem::path path;
    // Read as each message starts, so a change applies to later messages only.
    std::atomic<double> sendTimeout {defaultSendTimeout};
    // One message on the wire at a time, in order; a sender waits for its turn no longer than its deadline.
    std::mutex writeMutex;
    std::condition_variable writeFree;
    bool writing = false;
    // Taken by senders and by invalidate(), on any thread.
    std::mutex sessionMutex;
    std::shared_ptr<Session> current;
    // Until when a refusal stands for the service's answer (senders' thread, under the write turn).
    std::chrono::steady_clock::time_point refusedUntil {};

    // An ended session counts as none, so the next send connects again.
    std::shared_ptr<Session> liveSession()
    {
        std::lock_guard lock(sessionMutex);
        if (current && !current->ended)
            return current;
        return nullptr;
    }

    std::shared_ptr<Session> connect(Socket::Deadline deadline, int& error)
    {
        auto socket = Socket::connect(path, deadline, error);
        // Nothing is numbered or watched until the service admits the connection. On failure,
        // `error` holds the errno from connecting or from admission.
        if (!socket || !awaitAdmission(*socket, deadline, error))
            return nullptr;
        auto session = std::make_shared<Session>();
        session->socket = std::move(*socket);
        session->number = state->openSession();
        state->queue().watch(session->socket.fd(),
                             [weak = std::weak_ptr(state), session] { readSession(weak, session); });
        std::lock_guard lock(sessionMutex);
        current = session;
        return session;
    }

    void deliver(TransportState::Outgoing outgoing)
    {
        // One deadline covers waiting for the turn, connecting and writing. With the default 2 s,
        // a sender that waits 1.5 s for its turn has 0.5 s left.
        const auto deadline = std::chrono::steady_clock::now() + Socket::toDuration(sendTimeout.load());
        {
            std::unique_lock lock(writeMutex);
            // A sender that times out here is failed with timedOut and never touches the socket.
            if (!writeFree.wait_until(lock, deadline, [this] { return !writing; })) {
                state->fail(outgoing, state->makeError(Error::Code::timedOut));
                return;
            }
            writing = true;
        }
        write(outgoing, deadline);
        // The turn is released after every outcome of write, and one waiting sender is woken.
        std::lock_guard lock(writeMutex);
        writing = false;
        writeFree.notify_one();
    }

    void write(TransportState::Outgoing& outgoing, Socket::Deadline deadline)
    {
        for (int attempt = 0;; ++attempt) {
            int error = 0;
            auto session = liveSession();
            // While a refusal holds, sends fail as refused without connecting. Only a fresh
            // refusal from the service sets a new hold, so refusals within the hold do not extend
            // it. After a refusal at t=0, a send at 0.5 s is refused at once and a send at 1.2 s
            // asks the service again.
            if (!session && std::chrono::steady_clock::now() < refusedUntil)
                error = EACCES;
            else if (!session)
                session = connect(deadline, error);
            if (!session && error == EACCES && std::chrono::steady_clock::now() >= refusedUntil)
                refusedUntil = std::chrono::steady_clock::now() + Socket::toDuration(refusalHoldSeconds);
            if (!session) {
                state->fail(outgoing, error == EACCES ? state->makeError(Error::Code::connectionRefused)
                                                      : state->makeError(Error::Code::connectionFailed,
                                                                         Foundation::errnoText(error)));
                state->connectionLost();
                return;
            }
            // The reply is awaited on this session before the frame is written, so it cannot
            // arrive before it is registered.
            if (!state->await(outgoing, session->number)) {
                endSession(*state, *session, state->makeError(Error::Code::connectionInvalid));
                state->fail(outgoing, state->makeError(Error::Code::connectionInvalid));
                return;
            }
            const auto result = session->socket.writeAll(outgoing.frame, deadline, error);
            if (result == Socket::WriteResult::written) {
                state->written(outgoing.id);
                return;
            }
            // withdraw takes the message back from the awaited replies. False means its reply or
            // failure came already, so it must not be failed again.
            if (!state->withdraw(outgoing))
                return; // answered meanwhile
            if (result == Socket::WriteResult::peerGone) {
                // Stop writing there but read what the peer sent before it went.
                session->socket.shutdown(false, true);
                std::lock_guard lock(sessionMutex);
                // Drops only the session this write used, not one another thread installed
                // meanwhile.
                if (current == session)
                    current.reset();
            } else {
                endSession(*state, *session,
                           state->makeError(Error::Code::connectionInterrupted, Foundation::errnoText(error)));
            }
            // Only the first attempt retries. A second peerGone falls through and fails as
            // connectionInterrupted.
            if (result == Socket::WriteResult::peerGone && attempt == 0)
                continue;
            const auto code =
                result == Socket::WriteResult::timedOut ? Error::Code::timedOut : Error::Code::connectionInterrupted;
            state->fail(
                outgoing,
                state->makeError(code, result == Socket::WriteResult::timedOut ? "" : Foundation::errnoText(error)));
            return;
        }
    }
};

Connection::Connection(std::string serviceName) : Connection(serviceName, socketPath(serviceName)) {}

Connection::Connection(std::string serviceName, std::filesystem::path socketPath) : link_(std::make_shared<Link>())
{
    Socket::ignoreBrokenPipe();
    link_->state = std::make_shared<TransportState>(std::move(serviceName));
    link_->path = std::move(socketPath);
}

Connection::~Connection()
{
    invalidate();
    link_->state->queue().stop(); // every handler has run when this returns
}

std::filesystem::path Connection::socketPath(std::string_view serviceName)
{
    // With root /srv, "printer" gives /srv/var/run/printer.sock.
    return Foundation::Paths::root() / "var" / "run" / (std::string(serviceName) + ".sock");
}

const std::string& Connection::serviceName() const { return link_->state->serviceName(); }

const std::filesystem::path& Connection::socketPath() const { return link_->path; }

void Connection::setSendTimeout(double seconds) { link_->sendTimeout = seconds; }

void Connection::setInvalidationHandler(std::function<void()> handler)
{
    link_->state->setInvalidationHandler(std::move(handler));
}

void Connection::resume()
{
    // Each message the state returns is delivered in turn on the caller's thread, with its own
    // deadline.
    for (auto& outgoing : link_->state->resume())
        link_->deliver(std::move(outgoing));
}

void Connection::invalidate()
{
    // Only the first invalidate shuts the socket. The session is dropped without endSession, so
    // its `ended` stays false.
    if (!link_->state->invalidate())
        return;
    std::lock_guard lock(link_->sessionMutex);
    if (link_->current) {
        link_->current->socket.shutdown(true, true);
        link_->current.reset();
    }
}

void Connection::sendMessage(const Message& message, ReplyHandler reply, ErrorHandler error)
{
    // Nothing is delivered when prepare returns no outgoing message.
    if (auto outgoing = link_->state->prepare(message, std::move(reply), std::move(error)))
        link_->deliver(std::move(*outgoing));
}

} // namespace XPC
