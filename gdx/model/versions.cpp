#include "gdx/model/versions.h"

#include "platform/forms/version.h"

namespace gdx {

std::int32_t fl_FixVersionFormat(std::string& version) {
    hv::forms::NormaliseVersion(version);
    return 0;
}

std::int32_t gfl_VersionComp(const std::string& c_Version1, const std::string& c_Version2,
                             bool& b_MajorDiffers) {
    return hv::forms::CompareVersions(c_Version1, c_Version2, &b_MajorDiffers);
}

}  // namespace gdx
