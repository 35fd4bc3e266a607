/*
 * Computes SHA-256 sums with OpenSSL and returns them as lower-case hex. Sha256File reads in
 * blocks, so a file's size does not affect memory use, and it returns failures as text in place of
 * the sum. Small owner types release the descriptor and the digest context on each return path.
 */
#include "tools/digestcheck/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "errortext/errorbox.h"
#include "tools/digestcheck/texts.h"

namespace hv::digestcheck {
namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Closes the descriptor on scope exit. It must not be copied, since both copies would close the
// same number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string Hex(const unsigned char* digest, unsigned int size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0x5a gives "5", then "a".
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return text;
}

std::string Unreadable(int error) {
    return hv::errortext::SubstituteValues(texts::kUnreadable, {std::strerror(error)});
}

}  // namespace

std::string Sha256Hex(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

std::string Sha256File(const std::string& path) {
    // O_NONBLOCK: a FIFO of that name must not hang the listing; it is refused below.
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return Unreadable(errno);
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one read.
    if (::fstat(file.fd, &info) != 0) return Unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return hv::errortext::SubstituteValues(texts::kUnreadable, {texts::kNotRegularFile});

    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return hv::errortext::SubstituteValues(texts::kUnreadable, {texts::kNoDigest});
    unsigned char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before data arrived; it is simply repeated.
            if (errno == EINTR) continue;
            return Unreadable(errno);
        }
        if (got == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return Hex(digest, length);
}

}  // namespace hv::digestcheck
