// The register log's numbered files as the device's log writes them.
#pragma once

#include "linkhub/log_files.h"

namespace gdx {

using hv::linkhub::kLogSamplesPerFile;

}  // namespace gdx
