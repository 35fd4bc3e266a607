// A file a user brings to an upload, as its bytes: the check reads every line of it, and the
// float texts it holds are read as the files keep them. No description is loaded, so every
// register is one the device lacks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "linkhub/upload_check.h"
#include "linkhub/value_conv.h"

using namespace hv::linkhub;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const DeviceIniReader none;
    for (UploadSource source : {UploadSource::Backup, UploadSource::Config, UploadSource::New}) {
        UploadCheck check;
        CheckUploadText(text, source, u"VRN", none, &check);
        for (const RefusedLine& r : check.refused) (void)RefusalEntry(r);
        for (const UploadLine& line : check.lines) {
            const hv::Variant v = TextToVariant(line.value, VT_R4);
            (void)VariantToText(*v.Get());
        }
    }
    (void)ParseSpecialFloat(text.substr(0, 64));
    return 0;
}
