// The property bag that a host form stores a control's configuration in: keys in the order
// written, compared without regard to case; an absent key reads as the reader's default.
#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace hv::widgetpack {

class PropertyBag {
public:
    QVariant ReadProperty(const QString& key, const QVariant& defaultValue) const;
    // Every key is stored, also one that holds its default, so a saved bag is complete.
    void WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue);
    const std::vector<std::pair<QString, QVariant>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, QVariant>> m_entries;
};

}  // namespace hv::widgetpack
