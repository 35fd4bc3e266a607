// The service password: stored only as a salted PBKDF2-HMAC-SHA-256 hash in one text,
// "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>". The default password of an installation is
// the machine setting "DefaultServicePassword" (default "tovek"); a stored value without the
// marker is a plain password of an earlier installation and is replaced by its hash.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace gdx {

inline constexpr const char* kServicePasswordMarker = "pbkdf2-sha256$";
inline constexpr int kServicePasswordIterations = 100000;
inline constexpr int kServicePasswordSaltBytes = 16;

bool IsStoredPasswordForm(const std::string& value);
// A new salt every time; throws GdxError when the random source fails.
std::string MakeStoredPassword(const std::string& plain);
// Letter case counts. A value not in the stored form never matches.
bool CheckStoredPassword(const std::string& stored, const std::string& typed);
// The stored form of a value read from the registry: empty gives the default password's
// hash, a plain value its own hash, a stored form stays.
std::string StoredFormOf(const std::string& registryValue);
std::string DefaultServicePassword();

// Against o_AppSettings.ServicePassword.
bool gfb_CheckServicePassword(const std::string& c_Password);
// Sets ServicePassword to the stored form of a new password; writes nothing.
void gs_SetServicePassword(const std::string& c_Password);

// After three wrong entries each further attempt waits longer: 1 s, 2 s, 4 s ... up to 30 s.
class PasswordThrottle {
public:
    void Failed() { ++m_failures; }
    void Succeeded() { m_failures = 0; }
    std::chrono::milliseconds DelayBeforeNextAttempt() const;
    int Failures() const { return m_failures; }

private:
    int m_failures = 0;
};

}  // namespace gdx
