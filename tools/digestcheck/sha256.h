// The SHA-256 sum of a file, as the hash-sum tool writes it into its listing.
#pragma once

#include <string>

namespace hv::digestcheck {

// The sum of the file's contents as 64 lower-case hexadecimal digits. A file that cannot be
// read (missing, no access, not a regular file) gives "unreadable: " and the reason instead,
// so the listing says why there is no sum. Never blocks on a pipe or device.
std::string Sha256File(const std::string& path);

// The sum of a block of bytes, in the same form.
std::string Sha256Hex(const void* data, std::size_t size);

}  // namespace hv::digestcheck
