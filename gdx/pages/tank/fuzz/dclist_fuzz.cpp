// DCList.xml: any text gives the chart's rows or is refused as not well-formed; a node
// without its level's attribute ends the list without harm.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "gdx/pages/tank/dcchart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    bool stopped = false;
    for (std::int32_t unit : {15, 16, 17, 18})
        gdx::pages::ReadDCList(text, unit, {"L", "S", "G"}, &stopped);
    return 0;
}
