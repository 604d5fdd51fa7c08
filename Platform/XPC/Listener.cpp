/*
 * Serves clients of a Unix-domain socket on a private queue, which alone touches the socket and
 * client state. acceptOne admits a connection only past its credentials, the peer admission, the
 * connection limits and a check that nothing was written early, then sends the greeting. ready
 * flushes replies and reads, decoding requests into `pending`. serve hands them to the message
 * handler within the per-uid and per-process rate and the reply queue limit. update picks the
 * events the queue watches, so reading stops while a client is backed up. A periodic sweep closes
 * stalled clients and forgets idle rate buckets, and teardown removes the socket file and closes
 * everything.
 */
#include "Platform/XPC/Listener.h"

#include "Platform/Foundation/Posix.h"
#include "Platform/XPC/PrivateQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace XPC {

namespace {

constexpr double sweepSeconds = 0.5;

// Steady-clock seconds as a double, so rates and stall times share one unit. The epoch is
// arbitrary, so only differences mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string counted(std::size_t number, const char* one, const char* many)
{
    return std::to_string(number) + " " + (number == 1 ? one : many);
}

// Messages a uid or a process may still send now: refilled at `rate` per second, at most one second's worth.
struct Bucket {
    double tokens = 0;
    double updated = 0;
    bool fresh = true;

    void refill(double time, double rate)
    {
        // A bucket starts full. At rate 10, 0.3 tokens become 0.8 after 0.05 s, and after an idle
        // second or more the bucket is back at 10.
        tokens = fresh ? rate : std::min(rate, tokens + (time - updated) * rate);
        updated = time;
        fresh = false;
    }
    // Seconds until one message may go.
    double wait(double rate) const { return tokens >= 1 ? 0 : (1 - tokens) / rate; }
};

class Client : public PeerConnection {
public:
    Client(Socket socket, PeerCredentials credentials) : socket_(std::move(socket)), credentials_(credentials) {}

    const PeerCredentials& credentials() const override { return credentials_; }

    [[nodiscard]] bool reply(std::uint64_t id, const std::optional<std::string>& text,
                             std::function<void()> written) override
    {
        if (!open_)
            return false;
        auto frame = MessageCodec::encode(MessageCodec::makeReply(id, text));
        if (!frame) {
            close();
            return false;
        }
        if (outbox_.size() == sent_)
            progress = now(); // a queue that was empty starts its stall clock now
        outbox_ += *frame;
        // `end` is the connection's total of written bytes once this frame is out. With 100
        // written, 30 unsent and a 20-byte frame it is 150, and flush runs `written` once queued_
        // reaches it.
        waiting_.push_back({queued_ + outbox_.size() - sent_, std::move(written)});
        return true;
    }

    void close() override
    {
        open_ = false;
        socket_.shutdown(true, true);
    }

    bool isOpen() const override { return open_; }

    const Socket& socket() const { return socket_; }

    // Writes what the socket takes now; false when the peer is gone.
    bool flush()
    {
        while (sent_ < outbox_.size()) {
            // A negative count means the peer is gone. 0 means the socket takes nothing now, and
            // update keeps POLLOUT watched for the rest.
            const ssize_t n = socket_.writeSome(std::string_view(outbox_).substr(sent_));
            if (n < 0)
                return false;
            if (n == 0)
                break;
            sent_ += static_cast<std::size_t>(n);
            queued_ += static_cast<std::size_t>(n);
            progress = now();
        }
        // Callbacks run in frame order, only for frames written in full.
        while (!waiting_.empty() && waiting_.front().end <= queued_) {
            auto written = std::move(waiting_.front().written);
            waiting_.pop_front();
            if (written)
                written();
        }
        if (sent_ == outbox_.size()) {
            outbox_.clear();
            sent_ = 0;
        } else if (sent_ > 65536) {
            outbox_.erase(0, sent_);
            sent_ = 0;
        }
        return true;
    }

    std::size_t unsentBytes() const { return outbox_.size() - sent_; }
    std::size_t undelivered() const { return waiting_.size(); }

    MessageCodec decoder;
    std::deque<Message> pending; // decoded, waiting for their turn
    DecodeError failure = DecodeError::none; // the stream's error, reported once `pending` is handled
    // -1 when no partial frame is buffered.
    double incompleteSince = -1; // when the frame being read began
    double progress = 0; // when the reply queue last moved
    bool paused = false; // waiting for the rate to allow more
    short events = 0; // what the queue watches for

private:
    struct Waiting {
        std::size_t end; // total bytes written once this frame is out
        std::function<void()> written;
    };

    Socket socket_;
    PeerCredentials credentials_;
    std::string outbox_;
    std::size_t sent_ = 0; // bytes of outbox_ written
    std::size_t queued_ = 0; // bytes written on this connection so far
    std::deque<Waiting> waiting_;
    bool open_ = true;
};

} // namespace

struct Listener::Impl : std::enable_shared_from_this<Listener::Impl> {
    std::filesystem::path path;
    Options options;
    PeerAdmission peerAdmission;
    SenderAdmission senderAdmission;
    MessageHandler handler;
    RejectionHandler rejection;

    // Atomic because isListening and connectionCount read them from any thread.
    std::atomic<bool> listening {false};
    std::atomic<std::size_t> connections {0};

    // Touched only on the queue.
    Socket socket;
    // The socket file's identity at start, so teardown unlinks only the file this listener made.
    dev_t device = 0;
    ino_t inode = 0;
    std::map<int, std::shared_ptr<Client>> clients;
    std::map<uid_t, Bucket> uidBuckets;
    std::map<pid_t, Bucket> processBuckets;
    bool sweeping = false;

    PrivateQueue queue {"xpc.listener"};

    void reject(const PeerCredentials& peer, std::string_view reason)
    {
        if (rejection)
            rejection(peer, reason);
    }

    // Does not call the rejection handler; closeClient is the reporting path.
    void remove(const std::shared_ptr<Client>& client)
    {
        client->close();
        queue.unwatch(client->socket().fd());
        clients.erase(client->socket().fd());
        connections = clients.size();
    }

    // Closes a client for `reason`, saying how many of its replies were never delivered.
    void closeClient(const std::shared_ptr<Client>& client, std::string reason)
    {
        // "the client left" with two replies queued becomes "the client left (2 replies not
        // delivered)".
        if (const auto lost = client->undelivered())
            reason += " (" + counted(lost, "reply", "replies") + " not delivered)";
        reject(client->credentials(), reason);
        remove(client);
    }

    std::size_t connectionsOf(const PeerCredentials& peer, bool sameProcess) const
    {
        // Counts only clients already admitted, so the new peer is not among them, which is why
        // the limits compare with >=.
        return static_cast<std::size_t>(std::count_if(clients.begin(), clients.end(), [&](const auto& entry) {
            const auto& other = entry.second->credentials();
            return sameProcess ? other.pid == peer.pid : other.uid == peer.uid;
        }));
    }

    void acceptOne()
    {
        auto accepted = socket.accept();
        if (!accepted)
            return;
        const auto credentials = accepted->peerCredentials();
        // A peer without credentials is reported with pid 0 and uid and gid -1.
        const PeerCredentials peer =
            credentials.value_or(PeerCredentials {0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)});
        if (!credentials) {
            reject(peer, "the peer is unknown");
            return;
        }
        // A peer refused here is not reported to the rejection handler. The refusal frame is
        // written once, and the write is not checked.
        if (peerAdmission && !peerAdmission(peer)) {
            // Said, so that the peer can tell a refusal from a service that went away meanwhile.
            static_cast<void>(accepted->writeSome(MessageCodec::refusalFrame()));
            return;
        }
        // With maximumConnectionsPerProcess 2 and two clients of pid 40 open, a third from pid 40
        // is rejected.
        if (clients.size() >= options.maximumConnections
            || connectionsOf(peer, false) >= options.maximumConnectionsPerUID
            || connectionsOf(peer, true) >= options.maximumConnectionsPerProcess) {
            reject(peer, Listener::tooManyConnections);
            return;
        }
        // Whatever is queued now was written before the peer was admitted: never read, never served.
        if (accepted->queuedBytes() > 0) {
            reject(peer, Listener::writtenBeforeAdmission);
            return;
        }
        const auto& greeting = MessageCodec::greetingFrame();
        // A greeting that does not go out whole drops the connection without a report.
        if (accepted->writeSome(greeting) != static_cast<ssize_t>(greeting.size()))
            return;
        auto client = std::make_shared<Client>(std::move(*accepted), peer);
        clients[client->socket().fd()] = client;
        connections = clients.size();
        update(client);
        startSweeping();
    }

    // Watches what the client's state asks for: its socket while it may be read, its reply queue
    // while that holds bytes.
    void update(const std::shared_ptr<Client>& client)
    {
        if (!client->isOpen())
            return;
        short events = 0;
        // Reading stops while decoded messages wait, while the rate pauses the client, after a
        // stream error, or once unsent replies pass replyQueueBytes. A client therefore cannot
        // buffer requests faster than they are served.
        if (client->failure == DecodeError::none && client->pending.empty() && !client->paused
            && client->unsentBytes() <= options.replyQueueBytes)
            events |= POLLIN;
        if (client->unsentBytes() > 0)
            events |= POLLOUT;
        if (events == client->events)
            return;
        client->events = events;
        const int fd = client->socket().fd();
        if (events == 0) {
            queue.unwatch(fd);
            return;
        }
        // The watch holds the client but the listener only weakly, so a handler firing after the
        // Impl is gone does nothing.
        queue.watch(fd, events, [weak = weak_from_this(), client](short occurred) {
            if (auto self = weak.lock())
                self->ready(client, occurred);
        });
    }

    void ready(const std::shared_ptr<Client>& client, short occurred)
    {
        if (!client->isOpen()) {
            remove(client);
            return;
        }
        // Replies go out first, so a wakeup that only drains the queue still lets serve resume
        // afterwards.
        if (client->unsentBytes() > 0 && !client->flush()) {
            closeClient(client, "the client stopped reading");
            return;
        }
        // Reads only if POLLIN was watched. A hangup or error leads to a read too.
        if ((occurred & (POLLIN | POLLHUP | POLLERR)) && (client->events & POLLIN) && !read(client))
            return;
        serve(client);
    }

    // One read; false when the client was closed.
    bool read(const std::shared_ptr<Client>& client)
    {
        std::array<char, 16384> buffer;
        std::optional<PeerCredentials> sender;
        const ssize_t n = client->socket().read(buffer.data(), buffer.size(), sender);
        // -1 leaves the client open with nothing read.
        if (n == -1)
            return true;
        if (n <= 0) {
            // A client that leaves with replies pending is reported. One that leaves cleanly is
            // removed silently.
            if (client->undelivered() > 0)
                closeClient(client, "the client left");
            else
                remove(client);
            return false;
        }
        if (senderAdmission) {
            // The sender of each read is checked against the connection's credentials. A read
            // whose sender is unknown closes the client.
            const auto admitted = sender ? senderAdmission(client->credentials(), *sender)
                                         : Foundation::Error("the sender of a message is unknown");
            if (!admitted) {
                closeClient(client, admitted.error());
                return false;
            }
        }
        auto result = client->decoder.feed(buffer.data(), static_cast<std::size_t>(n));
        for (auto& message : result.messages)
            client->pending.push_back(std::move(message));
        // A decode error stops reading through update. It is reported only after the messages
        // decoded before it have been served.
        client->failure = result.error;
        // The time is renewed when a partial frame first appears or when messages completed, since
        // the remainder then starts a new frame. A frame trickling in over many reads keeps its
        // first time, so the sweep can close it.
        if (client->decoder.bufferedSize() == 0)
            client->incompleteSince = -1;
        else if (client->incompleteSince < 0 || !result.messages.empty())
            client->incompleteSince = now();
        return true;
    }

    // Seconds until the client may send one more message; 0 takes it now.
    double rateWait(const PeerCredentials& peer)
    {
        // A messagesPerSecond of 0 means no limit.
        if (options.messagesPerSecond == 0)
            return 0;
        const double rate = static_cast<double>(options.messagesPerSecond);
        const double time = now();
        Bucket& byUID = uidBuckets[peer.uid];
        Bucket& byProcess = processBuckets[peer.pid];
        byUID.refill(time, rate);
        byProcess.refill(time, rate);
        // A message needs a token in both its uid's bucket and its process's bucket, and takes one
        // from each. The wait is the longer of the two. At rate 5, fresh buckets let five messages
        // through at once and the sixth waits 0.2 s.
        const double wait = std::max(byUID.wait(rate), byProcess.wait(rate));
        if (wait > 0)
            return wait;
        byUID.tokens -= 1;
        byProcess.tokens -= 1;
        return 0;
    }

    // Handles the client's waiting messages as far as its rate and reply queue allow.
    void serve(const std::shared_ptr<Client>& client)
    {
        while (!client->pending.empty() && client->isOpen()) {
            // ready resumes serving once flush has drained the replies below the limit.
            if (client->unsentBytes() > options.replyQueueBytes)
                break; // resumed when the queue drains
            if (const double wait = rateWait(client->credentials()); wait > 0) {
                client->paused = true;
                // The client stays paused, which makes update drop POLLIN, until this timer clears
                // the flag and serves again.
                queue.asyncAfter(wait, [weak = weak_from_this(), client] {
                    auto self = weak.lock();
                    if (!self || !client->isOpen())
                        return;
                    client->paused = false;
                    self->serve(client);
                });
                break;
            }
            const Message message = std::move(client->pending.front());
            client->pending.pop_front();
            auto request = MessageCodec::parseRequest(message);
            if (!request) {
                closeClient(client, "malformed request");
                return;
            }
            // With no handler every request counts as refused, so the client is removed after its
            // first request.
            const bool accepted = handler && handler(*client, *request);
            if (!client->isOpen()) {
                remove(client);
                return;
            }
            // Replies the handler queued are written at once instead of waiting for POLLOUT.
            if (!client->flush()) {
                closeClient(client, "the client stopped reading");
                return;
            }
            // A refused request removes the client without a report.
            if (!accepted) {
                remove(client);
                return;
            }
        }
        if (client->pending.empty() && client->failure != DecodeError::none) {
            closeClient(client, std::string(MessageCodec::describe(client->failure)));
            return;
        }
        update(client);
    }

    void startSweeping()
    {
        // One sweep is pending at a time. sweep schedules the next every sweepSeconds while any
        // client or bucket remains.
        if (sweeping)
            return;
        sweeping = true;
        queue.asyncAfter(sweepSeconds, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->sweep();
        });
    }

    // Closes the clients that hold the daemon up; forgets the rates of those that are idle.
    void sweep()
    {
        sweeping = false;
        const double time = now();
        // Stalled clients are gathered first because closeClient erases from `clients`.
        std::vector<std::shared_ptr<Client>> stalled;
        for (const auto& [fd, client] : clients)
            if ((client->unsentBytes() > 0 && time - client->progress > options.stallSeconds)
                || (client->incompleteSince >= 0 && time - client->incompleteSince > options.stallSeconds))
                stalled.push_back(client);
        for (const auto& client : stalled) {
            // A client stalled both ways is reported as not reading its replies.
            const bool replies = client->unsentBytes() > 0 && time - client->progress > options.stallSeconds;
            closeClient(client,
                        replies ? "the client does not read its replies" : "an incomplete frame was held too long");
        }
        const double rate = static_cast<double>(options.messagesPerSecond);
        const auto idle = [&](auto& buckets) {
            for (auto entry = buckets.begin(); entry != buckets.end();) {
                entry->second.refill(time, rate);
                // A full bucket behaves like a fresh one, which also starts full, so erasing it
                // changes no later rate.
                entry = entry->second.tokens >= rate ? buckets.erase(entry) : std::next(entry);
            }
        };
        idle(uidBuckets);
        idle(processBuckets);
        if (!clients.empty() || !uidBuckets.empty() || !processBuckets.empty())
            startSweeping();
    }

    void teardown()
    {
        if (socket.isOpen()) {
            // The file goes first (only while it is still ours): nobody sees a socket that refuses.
            struct stat info {};
            // lstat does not follow links. A file that another listener put in place since start
            // is left alone.
            if (::lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode)
                ::unlink(path.c_str());
            queue.unwatch(socket.fd());
            socket.close();
        }
        listening = false;
        for (auto& [fd, client] : clients) {
            client->flush(); // what the socket takes now; the rest is lost
            client->close();
            queue.unwatch(fd);
        }
        clients.clear();
        connections = 0;
    }
};

Listener::Listener(std::filesystem::path socketPath) : Listener(std::move(socketPath), Options {}) {}

Listener::Listener(std::filesystem::path socketPath, Options options) : impl_(std::make_shared<Impl>())
{
    impl_->path = std::move(socketPath);
    impl_->options = options;
}

Listener::~Listener()
{
    stop();
    impl_->queue.stop(); // no handler runs once this returns
}

void Listener::setPeerAdmission(PeerAdmission admission) { impl_->peerAdmission = std::move(admission); }

void Listener::setSenderAdmission(SenderAdmission admission) { impl_->senderAdmission = std::move(admission); }

void Listener::setMessageHandler(MessageHandler handler) { impl_->handler = std::move(handler); }

void Listener::setRejectionHandler(RejectionHandler handler) { impl_->rejection = std::move(handler); }

Foundation::Result<void> Listener::start()
{
    Foundation::Result<void> started;
    // Runs on the queue and waits for it. A second start while listening succeeds and does
    // nothing.
    impl_->queue.sync([this, &started] {
        Impl& impl = *impl_;
        if (impl.listening)
            return;
        int error = 0;
        // The last argument records whether a sender admission is set, and it is fixed at start,
        // so set the admission before calling start.
        auto socket = Socket::listen(impl.path, impl.options.socketMode, error, impl.senderAdmission != nullptr);
        if (!socket) {
            started =
                Foundation::Error("Couldn't listen on " + impl.path.string() + ": " + Foundation::errnoText(error));
            return;
        }
        struct stat info {};
        ::lstat(impl.path.c_str(), &info);
        impl.device = info.st_dev;
        impl.inode = info.st_ino;
        impl.socket = std::move(*socket);
        // Each time the listening socket is ready, one connection is accepted.
        impl.queue.watch(impl.socket.fd(), [weak = impl.weak_from_this()] {
            if (auto self = weak.lock())
                self->acceptOne();
        });
        impl.listening = true;
    });
    return started;
}

void Listener::stop()
{
    // A second call finds the socket closed and no clients left.
    impl_->queue.sync([impl = impl_.get()] { impl->teardown(); });
}

bool Listener::isListening() const { return impl_->listening; }

std::size_t Listener::connectionCount() const { return impl_->connections; }

const std::filesystem::path& Listener::socketPath() const { return impl_->path; }

} // namespace XPC
