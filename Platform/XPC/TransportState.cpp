/*
 * Keeps the bookkeeping for one transport behind a single mutex: message ids, messages held until
 * resume(), handlers awaited per session, and the once-only invalidation. A send passes through
 * prepare(), then await() with a session, then written() after the write, or withdraw() and fail()
 * when the write fails. receive(), endSession() and invalidate() settle whatever is still awaited.
 * Every handler is handed to the private queue through async rather than called here.
 */
#include "Platform/XPC/TransportState.h"

#include "Platform/Foundation/Console.h"

namespace XPC {

TransportState::TransportState(std::string serviceName)
    : serviceName_(std::move(serviceName)), queue_("xpc." + serviceName_.substr(serviceName_.rfind('.') + 1))
{
}

TransportState::~TransportState() = default;

std::optional<TransportState::Outgoing> TransportState::prepare(const Message& message, Transport::ReplyHandler reply,
                                                                Transport::ErrorHandler error)
{
    Outgoing outgoing;
    outgoing.reply = std::move(reply);
    outgoing.error = std::move(error);
    // Parsing happens before the lock is taken, because only the id and the state checks need the
    // mutex.
    const auto request = MessageCodec::parseUnstampedRequest(message);

    std::unique_lock lock(mutex_);
    if (invalidated_) {
        // The lock is released first because fail() locks mutex_ itself, and std::mutex is not
        // recursive.
        lock.unlock();
        fail(outgoing, makeError(Error::Code::connectionInvalid));
        return std::nullopt;
    }
    std::optional<std::string> frame;
    if (request) {
        // The id is only consumed at the increment below, after encoding succeeds. If nextId_ is 5
        // and the message is refused, the next message still gets 5.
        outgoing.id = nextId_;
        outgoing.request = MessageCodec::makeRequest(outgoing.id, request->sel, request->args);
        frame = MessageCodec::encode(outgoing.request);
    }
    if (!frame) {
        lock.unlock();
        const Error refused = makeError(Error::Code::messageInvalid);
        // Without an error handler, a refused message would otherwise go unreported, so it is
        // printed instead.
        if (!outgoing.error)
            Foundation::Console::printError(refused.description);
        fail(outgoing, refused);
        return std::nullopt;
    }
    ++nextId_;
    outgoing.frame = std::move(*frame);
    // A held message keeps its id and frame, and the lock is still held here, so held messages go
    // out in id order.
    if (!resumed_) {
        held_.push_back(std::move(outgoing));
        return std::nullopt;
    }
    return outgoing;
}

std::vector<TransportState::Outgoing> TransportState::resume()
{
    std::lock_guard lock(mutex_);
    // A second call returns nothing. After invalidate(), held_ has already been failed and
    // cleared.
    if (resumed_ || invalidated_)
        return {};
    resumed_ = true;
    return std::move(held_);
}

bool TransportState::invalidate()
{
    std::lock_guard lock(mutex_);
    if (invalidated_)
        return false;
    invalidated_ = true;
    const Error error = makeError(Error::Code::connectionInvalid);
    // Posting under the lock only queues each handler. Entries without an error handler are simply
    // dropped.
    for (auto& [id, awaiting] : awaiting_)
        postError(std::move(awaiting.error), error);
    awaiting_.clear();
    for (auto& outgoing : held_)
        postError(std::move(outgoing.error), error);
    held_.clear();
    // Clearing the sessions makes isSessionOpen() false for every session from now on.
    openSessions_.clear();
    fireInvalidationLocked();
    return true;
}

void TransportState::setInvalidationHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    // Once the invalidation has fired, a new handler is discarded and never runs.
    if (!invalidationFired_)
        invalidationHandler_ = std::move(handler);
}

std::uint64_t TransportState::openSession()
{
    std::lock_guard lock(mutex_);
    // Sessions are numbered from 1 and never reused.
    const std::uint64_t session = nextSession_++;
    openSessions_.insert(session);
    return session;
}

bool TransportState::isSessionOpen(std::uint64_t session) const
{
    std::lock_guard lock(mutex_);
    return openSessions_.contains(session);
}

bool TransportState::await(Outgoing& outgoing, std::uint64_t session)
{
    std::lock_guard lock(mutex_);
    if (invalidated_)
        return false;
    // Messages without a reply handler are recorded too, so that written() can finish them.
    // writing stays true until written(), which keeps endSession() from failing this entry
    // mid-write.
    awaiting_[outgoing.id] = Awaiting {std::move(outgoing.reply), std::move(outgoing.error), session, true};
    return true;
}

void TransportState::written(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    auto it = awaiting_.find(id);
    if (it == awaiting_.end())
        return; // answered already
    // A message without a reply handler is done once written. Its error handler only covers
    // failures to send.
    if (!it->second.reply) {
        awaiting_.erase(it);
        return;
    }
    it->second.writing = false;
    // endSession() skipped this entry while it was still being written, so the interruption is
    // reported here instead.
    if (!openSessions_.contains(it->second.session)) {
        // The session ended while this message was being written.
        postError(std::move(it->second.error), makeError(Error::Code::connectionInterrupted));
        awaiting_.erase(it);
    }
}

bool TransportState::withdraw(Outgoing& outgoing)
{
    std::lock_guard lock(mutex_);
    auto it = awaiting_.find(outgoing.id);
    if (it == awaiting_.end())
        return false;
    outgoing.reply = std::move(it->second.reply);
    outgoing.error = std::move(it->second.error);
    awaiting_.erase(it);
    return true;
}

void TransportState::fail(Outgoing& outgoing, const Error& error)
{
    std::lock_guard lock(mutex_);
    postError(std::move(outgoing.error), error);
    // The reply handler is dropped so the Outgoing cannot later deliver a reply for a failed
    // message.
    outgoing.reply = nullptr;
}

void TransportState::receive(const Reply& reply)
{
    std::lock_guard lock(mutex_);
    auto it = awaiting_.find(reply.id);
    // Entries without a reply handler are still being written with nothing to answer, so a reply
    // for them is ignored.
    if (it == awaiting_.end() || !it->second.reply)
        return;
    queue_.async([handler = std::move(it->second.reply), text = reply.reply]() mutable { handler(std::move(text)); });
    awaiting_.erase(it);
}

void TransportState::endSession(std::uint64_t session, const Error& error)
{
    std::lock_guard lock(mutex_);
    openSessions_.erase(session);
    for (auto it = awaiting_.begin(); it != awaiting_.end();) {
        // Entries still being written are left for written(), which reports connectionInterrupted
        // instead of `error`.
        if (it->second.session == session && !it->second.writing) {
            postError(std::move(it->second.error), error);
            it = awaiting_.erase(it);
        } else {
            ++it;
        }
    }
    // The end of any session fires the invalidation, but only the first time.
    fireInvalidationLocked();
}

void TransportState::connectionLost()
{
    std::lock_guard lock(mutex_);
    fireInvalidationLocked();
}

void TransportState::postError(Transport::ErrorHandler handler, const Error& error)
{
    if (handler)
        queue_.async([handler = std::move(handler), error] { handler(error); });
}

void TransportState::fireInvalidationLocked()
{
    // The invalidation runs only once, whether it comes from invalidate(), endSession() or
    // connectionLost().
    if (invalidationFired_)
        return;
    invalidationFired_ = true;
    if (auto handler = std::move(invalidationHandler_))
        queue_.async(std::move(handler));
    // The handler is cleared explicitly because a moved-from std::function is left in an
    // unspecified state.
    invalidationHandler_ = nullptr;
}

Error TransportState::makeError(Error::Code code, std::string_view detail) const
{
    // For example, timedOut with detail "broken pipe" and service "a.b" gives "Sending to service
    // named a.b timed out: broken pipe."
    const std::string service = "service named " + serviceName_;
    std::string text;
    switch (code) {
    case Error::Code::connectionFailed:
        text = "Couldn't connect to " + service;
        break;
    case Error::Code::connectionRefused:
        text = "The " + service + " refused the connection";
        break;
    case Error::Code::connectionInterrupted:
        text = "The connection to " + service + " was interrupted";
        break;
    case Error::Code::connectionInvalid:
        text = "The connection to " + service + " was invalidated";
        break;
    case Error::Code::timedOut:
        text = "Sending to " + service + " timed out";
        break;
    case Error::Code::messageInvalid:
        text = "A message to " + service + " could not be encoded";
        break;
    case Error::Code::replyInvalid:
        text = "The reply from " + service + " was malformed";
        break;
    }
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    text += '.';
    return Error {code, std::move(text)};
}

} // namespace XPC
