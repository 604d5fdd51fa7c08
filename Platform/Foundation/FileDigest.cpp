/*
 * Computes a SHA-256 digest by streaming a file through OpenSSL's EVP interface in 64 KiB reads,
 * then returns it as lower-case hex. The path overload opens the file read-only with close-on-exec
 * and lets FileDescriptor close it. The descriptor overload reads from the current offset to end
 * of file. Any open, read or digest failure gives nothing.
 */
#include "Platform/Foundation/FileDigest.h"

#include "Platform/Foundation/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace Foundation {

namespace {

// Frees the context on every early return.
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// SHA-256 of everything readable from `fd`, streamed; nothing when a read fails.
std::optional<std::string> sha256Digest(int fd)
{
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::array<unsigned char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A read interrupted by a signal is retried instead of failing the digest.
            if (errno == EINTR)
                continue;
            return std::nullopt; // a directory, an I/O error
        }
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(n)) != 1)
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;

    // Each byte becomes two digits, high nibble first: 0xAB gives "ab", so SHA-256's 32 bytes give
    // 64 characters.
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace

std::optional<std::string> FileDigest::sha256(const std::filesystem::path& path)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return sha256Digest(fd.get());
}

std::optional<std::string> FileDigest::sha256(int fd) { return sha256Digest(fd); }

} // namespace Foundation
