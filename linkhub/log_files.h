// The register log's files as a device's log writes them and the log window names them.
#pragma once

namespace hv::linkhub {

// A log starts a new numbered file after this many samples.
inline constexpr long kLogSamplesPerFile = 64000;

}  // namespace hv::linkhub
