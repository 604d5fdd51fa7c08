/*
 * Implements SMCTransport by talking to the simulator socket through a pool of at most
 * maxConnections channels. Each public call takes a Lease, which hands out an idle Channel or
 * creates a new one and returns it to the pool when the Lease is destroyed. mutex_ guards the
 * pool, the caller's handle map and the counters, while a channel's own fields are touched only by
 * the thread that holds its lease. Every request goes through exchange, which connects on demand
 * with a hello handshake, builds the payload, does the round trip and retries once on a broken
 * connection. Each channel maps the caller's handles to its own simulator handles, opening them
 * lazily through remoteFor and closing those of closed handles through closeStale.
 */
#include "Platform/SMC/SocketSmcTransport.h"

#include <chrono>

namespace IOKit {

using Protocol = SocketSmcProtocol;

SocketSmcTransport::SocketSmcTransport(std::filesystem::path socketPath, bool privileged)
    : path_(std::move(socketPath)), wantsPrivilege_(privileged)
{
}

SocketSmcTransport::~SocketSmcTransport()
{
    // Closes every channel's socket. Channels are never removed from channels_, so this reaches
    // all of them.
    std::lock_guard lock(mutex_);
    for (auto& channel : channels_)
        disconnect(*channel);
}

SocketSmcTransport::Lease::Lease(SocketSmcTransport& transport) : transport_(transport)
{
    std::unique_lock lock(transport_.mutex_);
    // Waits until a channel is idle or a new one may be created. Because channels are never
    // removed, no more than maxConnections ever exist.
    transport_.idle_.wait(lock,
                          [&] { return !transport_.free_.empty() || transport_.channels_.size() < maxConnections; });
    if (!transport_.free_.empty()) {
        channel_ = transport_.free_.back();
        transport_.free_.pop_back();
    } else {
        // A new channel has no socket yet; exchange connects it on first use.
        channel_ = transport_.channels_.emplace_back(std::make_unique<Channel>()).get();
    }
    // Entries for handles that close() has already removed from handles_ are collected under the
    // lock and closed later by closeStale.
    for (const auto& [local, remote] : channel_->remotes)
        if (!transport_.handles_.contains(local))
            stale_.push_back(local);
}

SocketSmcTransport::Lease::~Lease()
{
    {
        std::lock_guard lock(transport_.mutex_);
        // The channel goes back to the pool even if it was disconnected; notify runs after the
        // lock is released.
        transport_.free_.push_back(channel_);
    }
    transport_.idle_.notify_one();
}

bool SocketSmcTransport::privileged() const
{
    std::lock_guard lock(mutex_);
    // Only idle channels are checked, so a granted channel that is leased right now does not
    // count.
    for (const Channel* channel : free_)
        if (channel->fd && channel->granted)
            return true;
    return false;
}

std::size_t SocketSmcTransport::reconnects() const
{
    std::lock_guard lock(mutex_);
    return reconnects_;
}

// Atomic and read without mutex_; it counts successful handshakes only.
std::uint64_t SocketSmcTransport::generation() const { return connects_.load(); }

std::size_t SocketSmcTransport::connections() const
{
    std::lock_guard lock(mutex_);
    return channels_.size();
}

void SocketSmcTransport::disconnect(Channel& channel)
{
    channel.fd.reset();
    channel.granted = false;
    // The simulator's handles died with the connection.
    channel.remotes.clear();
}

const std::string* SocketSmcTransport::roundTrip(Channel& channel, Protocol::Op op, std::string_view payload,
                                                 Protocol::Status& status)
{
    // Starts as closed so that a failed send reports the connection as closed.
    status = Protocol::Status::closed;
    if (Protocol::send(channel.fd.get(), op, payload)) {
        status = channel.reader.receive(channel.reply);
        // A reply whose op differs from the request's op counts as malformed.
        if (status == Protocol::Status::ok && channel.reply.op != op)
            status = Protocol::Status::malformed;
    }
    channel.status = status;
    // The pointer refers to channel.reply, which the next round trip on this channel overwrites.
    return status == Protocol::Status::ok ? &channel.reply.payload : nullptr;
}

bool SocketSmcTransport::connect(Channel& channel)
{
    channel.fd.reset(Protocol::connectTo(path_, replyTimeout));
    channel.status = Protocol::Status::closed;
    if (!channel.fd)
        return false;
    channel.reader.reset(channel.fd.get());
    // Only reconnections after the channel's first connection are counted; the mutex is taken
    // because reconnects() reads this from other threads.
    if (channel.connectedBefore) {
        std::lock_guard lock(mutex_);
        ++reconnects_;
    }
    channel.connectedBefore = true;

    // Hello is magic, version, a privilege byte plus 3 zero bytes, then 64 token bytes, 76 bytes
    // in all (helloSize). If the token is missing or invalid, 64 zero bytes are sent instead.
    std::string hello;
    Protocol::putU32(hello, Protocol::magic);
    Protocol::putU32(hello, Protocol::version);
    hello.push_back(wantsPrivilege_ ? 1 : 0);
    hello.append(3, '\0');
    const auto token = wantsPrivilege_ ? Protocol::readToken(Protocol::tokenPath(path_)) : std::nullopt;
    hello.append(token ? *token : std::string(Protocol::tokenSize, '\0'));
    Protocol::Status status;
    const auto reply = roundTrip(channel, Protocol::Op::hello, hello, status);
    // The reply must report success and have a fifth byte, which carries the privilege flag; a
    // reply without a result also fails the comparison.
    if (!reply || Protocol::u32At(*reply, 0) != kIOReturnSuccess || reply->size() < 5) {
        disconnect(channel);
        return false;
    }
    channel.granted = (*reply)[4] != 0;
    ++connects_;
    return true;
}

template <typename Build>
const std::string* SocketSmcTransport::exchange(Channel& channel, Protocol::Op op, Build build, bool reconnect)
{
    // Marks the whole transport as hung for hungRetryInterval, and returns true, only when the
    // channel's last round trip timed out.
    const auto hung = [&] {
        if (channel.status != Protocol::Status::timedOut)
            return false;
        hungUntil_ = std::chrono::steady_clock::now() + hungRetryInterval;
        return true;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        // While the transport is hung, every exchange on any channel fails at once without
        // touching the socket.
        if (std::chrono::steady_clock::now() < hungUntil_.load())
            return nullptr;
        // With reconnect false, as used by closeRemote, a closed channel stays closed. A handshake
        // that times out still marks the transport as hung.
        if (!channel.fd && (!reconnect || !connect(channel))) {
            hung();
            return nullptr;
        }
        channel.request.clear();
        // build may do round trips of its own (remoteFor). If the socket was dropped without a
        // time-out, the loop tries again; if build declines while the socket is still open, as for
        // a remembered failed open, no retry happens.
        if (!build(channel.request)) {
            // The connection broke under what `build` sent first: once more over a fresh one.
            if (!channel.fd && !hung())
                continue;
            return nullptr;
        }
        // Control requests get controlTimeout; replyTimeout is restored afterwards only if the
        // socket is still open.
        if (op == Protocol::Op::control)
            Protocol::setTimeout(channel.fd.get(), controlTimeout);
        Protocol::Status status;
        const std::string* reply = roundTrip(channel, op, channel.request, status);
        if (op == Protocol::Op::control && channel.fd)
            Protocol::setTimeout(channel.fd.get(), replyTimeout);
        if (reply)
            return reply;
        // On a failed round trip the channel is dropped; the second attempt reconnects and
        // rebuilds, unless the failure was a time-out.
        disconnect(channel);
        if (hung())
            return nullptr; // a hung simulator: do not wait twice
    }
    return nullptr;
}

const SocketSmcTransport::Remote* SocketSmcTransport::remoteFor(Channel& channel, std::uint32_t connection,
                                                                std::uint32_t type, Protocol::Status& status)
{
    // Cached entries are reused, including failed opens (remote 0), until a disconnect clears
    // remotes.
    if (const auto found = channel.remotes.find(connection); found != channel.remotes.end())
        return &found->second;
    // Uses openRequest because exchange's channel.request is still being built by the caller's
    // builder.
    channel.openRequest.clear();
    Protocol::putU32(channel.openRequest, type);
    const std::string* opened = roundTrip(channel, Protocol::Op::open, channel.openRequest, status);
    if (!opened) {
        disconnect(channel);
        return nullptr;
    }
    Remote remote;
    // A missing result counts as kIOReturnError; the simulator's handle is read only on success,
    // otherwise remote 0 records the failure.
    remote.lost = Protocol::u32At(*opened, 0).value_or(kIOReturnError);
    remote.remote = remote.lost == kIOReturnSuccess ? Protocol::u32At(*opened, 4).value_or(0) : 0;
    return &(channel.remotes[connection] = remote);
}

kern_return_t SocketSmcTransport::closeRemote(Channel& channel, std::uint32_t connection)
{
    const auto found = channel.remotes.find(connection);
    if (found == channel.remotes.end())
        return kIOReturnSuccess;
    // Copied before erase invalidates the iterator.
    const Remote remote = found->second;
    channel.remotes.erase(found);
    if (remote.remote == 0 || !channel.fd)
        return kIOReturnSuccess; // the simulator dropped it with the old connection
    // A broken channel is not reconnected just to close a handle.
    const std::string* reply = exchange(
        channel, Protocol::Op::close,
        [&](std::string& request) {
            Protocol::putU32(request, remote.remote);
            return true;
        },
        false);
    // With no reply the handle still counts as closed, because its local mapping has already been
    // erased.
    return reply ? Protocol::u32At(*reply, 0).value_or(kIOReturnError) : kIOReturnSuccess;
}

void SocketSmcTransport::closeStale(Lease& lease)
{
    for (const std::uint32_t connection : lease.stale())
        (void)closeRemote(*lease, connection);
}

kern_return_t SocketSmcTransport::open(std::uint32_t type, std::uint32_t& connection)
{
    connection = 0;
    Lease lease(*this);
    // Stale handles are closed first so that simulator-side handles do not pile up on this
    // channel.
    closeStale(lease);
    const std::string* reply = exchange(*lease, Protocol::Op::open, [&](std::string& request) {
        Protocol::putU32(request, type);
        return true;
    });
    if (!reply)
        return kIOReturnNoDevice;
    const kern_return_t result = Protocol::u32At(*reply, 0).value_or(kIOReturnError);
    const auto remote = Protocol::u32At(*reply, 4);
    if (result != kIOReturnSuccess)
        return result;
    if (!remote || *remote == 0)
        return kIOReturnError;
    {
        std::lock_guard lock(mutex_);
        // Handles are numbered from 1 across the whole transport, so 0 never names a handle.
        connection = ++lastHandle_;
        handles_[connection] = type;
    }
    // Only the channel that opened the handle records it; other channels open their own through
    // remoteFor when they carry a call.
    lease->remotes[connection] = Remote {*remote, kIOReturnSuccess};
    return kIOReturnSuccess;
}

kern_return_t SocketSmcTransport::call(std::uint32_t connection, std::uint32_t selector, const SMCRecord& input,
                                       SMCRecord& output)
{
    // Zeroed first so that every failure path leaves an all-zero record.
    output.fill(0);
    std::uint32_t type = 0;
    {
        std::lock_guard lock(mutex_);
        // The lock is released before the Lease is taken, because the Lease constructor locks
        // mutex_ itself.
        const auto found = handles_.find(connection);
        if (found == handles_.end())
            return MACH_SEND_INVALID_DEST;
        type = found->second;
    }
    Lease lease(*this);
    closeStale(lease);
    kern_return_t lost = kIOReturnSuccess;
    // The builder runs after any reconnect, so remoteFor reopens the handle on the fresh
    // connection.
    const std::string* reply = exchange(*lease, Protocol::Op::call, [&](std::string& request) {
        Protocol::Status status;
        const Remote* remote = remoteFor(*lease, connection, type, status);
        if (!remote)
            return false;
        // A remembered failed open: lost carries its result, and returning false with the socket
        // open ends the exchange without a retry.
        if (remote->remote == 0) {
            lost = remote->lost;
            return false;
        }
        Protocol::putU32(request, remote->remote);
        Protocol::putU32(request, selector);
        request.append(reinterpret_cast<const char*>(input.data()), input.size());
        return true;
    });
    if (!reply)
        return lost != kIOReturnSuccess ? lost : kIOReturnNoDevice;
    // The reply must be a 4-byte result plus the whole record.
    if (reply->size() != 4 + output.size())
        return kIOReturnIOError;
    std::copy(reply->begin() + 4, reply->end(), output.begin());
    return *Protocol::u32At(*reply, 0);
}

kern_return_t SocketSmcTransport::close(std::uint32_t connection)
{
    {
        std::lock_guard lock(mutex_);
        // Erasing first makes a second close return MACH_SEND_INVALID_DEST and lets other
        // channels' next leases treat this handle as stale.
        if (handles_.erase(connection) == 0)
            return MACH_SEND_INVALID_DEST;
    }
    // The channel at hand closes its side now; the others when they next carry an exchange.
    Lease lease(*this);
    // The lease already lists this handle as stale; closeRemote runs first to get its result, and
    // closeStale then finds nothing left to close.
    const kern_return_t result = closeRemote(*lease, connection);
    closeStale(lease);
    return result;
}

std::optional<std::string> SocketSmcTransport::control(std::string_view request)
{
    Lease lease(*this);
    closeStale(lease);
    const std::string* reply = exchange(*lease, Protocol::Op::control, [&](std::string& payload) {
        payload.assign(request);
        return true;
    });
    // Copied out because the channel's reply buffer is reused once the lease is released.
    return reply ? std::optional<std::string>(*reply) : std::nullopt;
}

} // namespace IOKit
