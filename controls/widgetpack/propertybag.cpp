/*
 * Reads and writes entries by a linear search of one vector.
 */
#include "controls/widgetpack/propertybag.h"

namespace hv::widgetpack {

QVariant PropertyBag::ReadProperty(const QString& key, const QVariant& defaultValue) const {
    for (const auto& [k, v] : m_entries)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return defaultValue;
}

void PropertyBag::WriteProperty(const QString& key, const QVariant& value,
                                const QVariant& defaultValue) {
    // An invalid QVariant is stored as the default.
    const QVariant stored = value.isValid() ? value : defaultValue;
    for (auto& [k, v] : m_entries)
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            // The entry keeps its place and the spelling of its first write.
            v = stored;
            return;
        }
    m_entries.emplace_back(key, stored);
}

}  // namespace hv::widgetpack
