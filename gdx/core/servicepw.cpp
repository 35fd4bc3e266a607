/*
 * Turns a service password into its stored form and checks typed passwords against that form.
 * Making draws a random salt and derives a key from it; checking takes the count and the salt out
 * of the stored text, derives a key from the typed password and compares the two. Both reach the
 * crypto library through one lazily loaded function table, and without it making throws while
 * checking answers false. The current stored form lives in the settings object of the shared
 * context. The throttle knows nothing of the check, so its caller has to report each success and
 * failure to it.
 */
#include "gdx/core/servicepw.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <algorithm>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"

namespace gdx {
namespace {

constexpr int kKeyBytes = 32;

std::string Hex(const unsigned char* p, std::size_t n) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// Accepts lower-case digits only, the form Hex writes: "a7" gives 10 * 16 + 7 = 167. An empty text
// succeeds with no bytes; after a false return, out may hold the bytes decoded so far.
bool Unhex(const std::string& s, std::vector<unsigned char>& out) {
    if (s.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// The hash, the random source and the comparison come from the system's crypto library,
// loaded at their first use: most runs of gdx read a stored form and derive nothing, and the
// library mapped at start is megabytes of gdx's resident memory.
struct CryptoLib {
    int (*pbkdf2)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int,
                  unsigned char*);
    const EVP_MD* (*sha256)();
    int (*randomBytes)(unsigned char*, int);
    int (*equalBytes)(const void*, const void*, std::size_t);  // 0: equal, in constant time
};

// Null when the library or one of its functions is not there.
const CryptoLib* Crypto() {
    // A static local is initialised once, even with several threads, so a failed load is
    // remembered as well and not tried again in this process.
    static const CryptoLib* const lib = []() -> const CryptoLib* {
#define GDX_TEXT_OF(x) #x
// Two macros are needed: the argument of # is not expanded, so GDX_SONAME expands the version
// macro first and GDX_TEXT_OF then quotes its value. A value of 3 gives libcrypto.so.3.
#define GDX_SONAME(v) "libcrypto.so." GDX_TEXT_OF(v)
        void* h = dlopen(GDX_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
#undef GDX_SONAME
#undef GDX_TEXT_OF
        if (!h) return nullptr;
        static CryptoLib c;
        c.pbkdf2 = reinterpret_cast<decltype(c.pbkdf2)>(dlsym(h, "PKCS5_PBKDF2_HMAC"));
        c.sha256 = reinterpret_cast<decltype(c.sha256)>(dlsym(h, "EVP_sha256"));
        c.randomBytes = reinterpret_cast<decltype(c.randomBytes)>(dlsym(h, "RAND_bytes"));
        c.equalBytes = reinterpret_cast<decltype(c.equalBytes)>(dlsym(h, "CRYPTO_memcmp"));
        // The table is handed out complete or not at all, so callers test one pointer and not each
        // function.
        if (!c.pbkdf2 || !c.sha256 || !c.randomBytes || !c.equalBytes) return nullptr;
        return &c;  // the library stays loaded for the process
    }();
    return lib;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            unsigned char* key, int keyLen) {
    const CryptoLib* c = Crypto();
    return c && c->pbkdf2(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, c->sha256(), keyLen, key) == 1;
}

}  // namespace

bool IsStoredPasswordForm(const std::string& value) {
    return value.starts_with(kServicePasswordMarker);
}

std::string MakeStoredPassword(const std::string& plain) {
    std::vector<unsigned char> salt(kServicePasswordSaltBytes);
    unsigned char key[kKeyBytes];
    const CryptoLib* c = Crypto();
    // The order of the tests matters: the salt must be filled before Derive reads it, and || stops
    // at the first failure.
    if (!c || c->randomBytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
        !Derive(plain, salt, kServicePasswordIterations, key, kKeyBytes))
        throw GdxError(kErrUnknown, "The random source or the hash is not available.");
    return std::string(kServicePasswordMarker) + std::to_string(kServicePasswordIterations) + "$" +
           Hex(salt.data(), salt.size()) + "$" + Hex(key, kKeyBytes);
}

bool CheckStoredPassword(const std::string& stored, const std::string& typed) {
    if (!IsStoredPasswordForm(stored)) return false;
    const std::string rest = stored.substr(std::string(kServicePasswordMarker).size());
    const std::size_t a = rest.find('$');
    // When the first separator is missing, b becomes npos too, so the one test below covers both.
    const std::size_t b = a == std::string::npos ? a : rest.find('$', a + 1);
    if (b == std::string::npos) return false;
    const std::string iterText = rest.substr(0, a);
    if (iterText.empty() || iterText.size() > 7 ||
        !std::all_of(iterText.begin(), iterText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // At most seven digits get here, so stoi can neither fail nor overflow. The count comes from
    // the text and not from the constant, so existing hashes still check after the constant
    // changes.
    const int iterations = std::stoi(iterText);
    std::vector<unsigned char> salt, want;
    if (iterations < 1 || !Unhex(rest.substr(a + 1, b - a - 1), salt) ||
        !Unhex(rest.substr(b + 1), want) || want.empty() || want.size() > 64)
        return false;
    std::vector<unsigned char> got(want.size());
    if (!Derive(typed, salt, iterations, got.data(), static_cast<int>(got.size()))) return false;
    // Derive loaded the library.
    return Crypto()->equalBytes(got.data(), want.data(), want.size()) == 0;
}

std::string DefaultServicePassword() {
    cls_RegOp reg;
    reg.Root(HKEY_LOCAL_MACHINE);
    reg.Key("Software\\Orvik\\GDX");
    const std::string v = TextOf(reg.Value("DefaultServicePassword"));
    return v.empty() ? "tovek" : v;
}

std::string StoredFormOf(const std::string& registryValue) {
    if (registryValue.empty()) return MakeStoredPassword(DefaultServicePassword());
    if (IsStoredPasswordForm(registryValue)) return registryValue;
    return MakeStoredPassword(registryValue);
}

bool gfb_CheckServicePassword(const std::string& c_Password) {
    // False as long as no settings object exists.
    const auto& s = Ctx().o_AppSettings;
    return s && CheckStoredPassword(s->ServicePassword(), c_Password);
}

void gs_SetServicePassword(const std::string& c_Password) {
    auto& s = Ctx().o_AppSettings;
    if (!s) s = std::make_unique<cls_AppSettings>();
    s->ServicePassword(MakeStoredPassword(c_Password));
}

std::chrono::milliseconds PasswordThrottle::DelayBeforeNextAttempt() const {
    if (m_failures < 3) return std::chrono::milliseconds(0);
    // Three failures give 1000 << 0 = 1 s and seven give 16 s. From eight on the shift stays at 5,
    // which would be 32 s and is cut to 30 s; the limit also keeps the shift from growing with the
    // count.
    const int steps = std::min(m_failures - 3, 5);
    return std::min(std::chrono::milliseconds(1000 << steps), std::chrono::milliseconds(30000));
}

}  // namespace gdx
