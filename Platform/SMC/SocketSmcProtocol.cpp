/*
 * Builds and checks the simulator's wire frames and sets up the Unix stream sockets they travel
 * on. `send` writes an 8-byte header and the payload with one `sendmsg`, resuming after partial
 * writes, and `parseHeader` checks a received header against the same layout. `putU32` and `u32At`
 * read and write the little-endian integers used in headers and payloads. `connectTo` and
 * `listenOn` create the sockets, and `listenOn` probes an existing socket file with `connectTo`
 * before replacing it. The token helpers find the token file from the socket path, read and check
 * it, and generate new tokens.
 */
#include "Platform/SMC/SocketSmcProtocol.h"

#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace IOKit {

namespace {

// Accepts exactly tokenSize characters of lowercase hex only, so uppercase digits or a trailing
// space make the token invalid; the output of makeToken always passes.
bool isHexToken(std::string_view text)
{
    return text.size() == SocketSmcProtocol::tokenSize && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

bool SocketSmcProtocol::send(int fd, Op op, std::string_view payload)
{
    if (payload.size() > maxPayload)
        return false;
    // Only the op byte is given, so the rest of the array is zeroed, which provides the three zero
    // bytes that parseHeader requires.
    char header[headerSize] = {static_cast<char>(op)};
    const auto length = static_cast<std::uint32_t>(payload.size());
    // Length little-endian in bytes 4–7: a 300-byte payload (0x12C) gives 2C 01 00 00.
    for (std::size_t i = 0; i < 4; ++i)
        header[4 + i] = static_cast<char>(length >> (8 * i));
    iovec parts[2] = {{header, headerSize}, {const_cast<char*>(payload.data()), payload.size()}};
    msghdr message {};
    message.msg_iov = parts;
    // With an empty payload only the header iovec is sent.
    message.msg_iovlen = payload.empty() ? 1 : 2;
    std::size_t left = headerSize + payload.size();
    while (left > 0) {
        // A send time-out set by setTimeout shows up here as an error other than EINTR, so the
        // frame is reported as not sent.
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        left -= static_cast<std::size_t>(n);
        // Example: n = 5 against an 8-byte header leaves iov[0] pointing at the last 3 header
        // bytes with the payload still queued; only the local copy of the iovec array is advanced.
        for (; n > 0 && message.msg_iovlen > 0;) { // a partial send: skip what went out
            iovec& first = message.msg_iov[0];
            const std::size_t taken = std::min(first.iov_len, static_cast<std::size_t>(n));
            first.iov_base = static_cast<char*>(first.iov_base) + taken;
            first.iov_len -= taken;
            n -= static_cast<ssize_t>(taken);
            if (first.iov_len == 0) {
                ++message.msg_iov;
                --message.msg_iovlen;
            }
        }
    }
    return true;
}

std::optional<std::pair<SocketSmcProtocol::Op, std::uint32_t>> SocketSmcProtocol::parseHeader(std::string_view header)
{
    // u32At returns nullopt for a header shorter than 8 bytes, so together with the size check any
    // length other than headerSize is rejected.
    const auto length = u32At(header, 4);
    if (header.size() != headerSize || !length)
        return std::nullopt;
    const auto op = static_cast<std::uint8_t>(header[0]);
    // Valid ops are 1 (hello) through 5 (control), bytes 1–3 must be zero, and the length may be
    // at most maxPayload (1 MiB).
    if (op < static_cast<std::uint8_t>(Op::hello) || op > static_cast<std::uint8_t>(Op::control) || header[1] != 0
        || header[2] != 0 || header[3] != 0 || *length > maxPayload)
        return std::nullopt;
    return std::pair {static_cast<Op>(op), *length};
}

void SocketSmcProtocol::putU32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

std::optional<std::uint32_t> SocketSmcProtocol::u32At(std::string_view bytes, std::size_t offset)
{
    if (offset + 4 > bytes.size())
        return std::nullopt;
    std::uint32_t value = 0;
    // Builds the value from the highest byte down: bytes 41 53 4D 43 give 0x434D5341, which is
    // magic.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

void SocketSmcProtocol::setTimeout(int fd, std::chrono::milliseconds timeout)
{
    // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 µs. Both
    // setsockopt results are ignored.
    const timeval value {static_cast<time_t>(timeout.count() / 1000),
                         static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

int SocketSmcProtocol::connectTo(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    const auto address = Foundation::unixAddress(path);
    if (!address)
        return -1;
    Foundation::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return -1;
    // Retries connect when a signal interrupts it; the FileDescriptor closes the socket on every
    // failure return.
    int result;
    do
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        return -1;
    setTimeout(fd.get(), timeout);
    return fd.release();
}

Foundation::Result<int> SocketSmcProtocol::listenOn(const std::filesystem::path& path)
{
    const auto address = Foundation::unixAddress(path);
    if (!address)
        return Foundation::Error("socket path too long: " + path.string());
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // symlink_status also detects a dangling symlink or socket file. If a connection attempt
    // within one second succeeds, a server is alive and the path is kept. Otherwise the file is
    // treated as stale and removed so that bind can succeed.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) {
        if (const Foundation::FileDescriptor live(connectTo(path, std::chrono::seconds(1))); live)
            return Foundation::Error("another simulator is serving on " + path.string());
        std::filesystem::remove(path, ignored); // left behind by a simulator that died
    }
    Foundation::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return Foundation::Error(std::string("socket: ") + Foundation::errnoText(errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) < 0
        || ::listen(fd.get(), 64) < 0) {
        // errno is saved before errnoText and string building run.
        const int error = errno;
        return Foundation::Error("cannot listen on " + path.string() + ": " + Foundation::errnoText(error));
    }
    ::chmod(path.c_str(), 0666);
    return fd.release();
}

std::optional<uid_t> SocketSmcProtocol::peerUid(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the credentials the peer had when it connected.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) < 0)
        return std::nullopt;
    return credentials.uid;
}

std::filesystem::path SocketSmcProtocol::tokenPath(const std::filesystem::path& socketPath)
{
    std::filesystem::path token = socketPath;
    // Replaces only the last extension: "smcsim.sock" becomes "smcsim.token".
    token.replace_extension(".token");
    return token;
}

std::optional<std::string> SocketSmcProtocol::readToken(const std::filesystem::path& tokenFile)
{
    std::ifstream file(tokenFile);
    if (!file)
        return std::nullopt;
    std::string token;
    // Only the first line is read, so a trailing newline or later lines do not affect the result.
    std::getline(file, token);
    if (!isHexToken(token))
        return std::nullopt;
    return token;
}

std::string SocketSmcProtocol::makeToken()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string token;
    while (token.size() < tokenSize) {
        // Each draw supplies 8 hex digits from its 32 low bits, so a 64-character token takes 8
        // draws.
        const unsigned int bits = source();
        for (int i = 0; i < 8 && token.size() < tokenSize; ++i)
            token.push_back(digits[(bits >> (4 * i)) & 0xF]);
    }
    return token;
}

std::filesystem::path SocketSmcProtocol::defaultSocketPath()
{
    return Foundation::Paths::root() / "var" / "run" / "smcsim.sock";
}

} // namespace IOKit
