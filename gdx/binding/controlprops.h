// Late-bound access to a control: properties (gdx/core/ui/latebound.h) and methods by name
// through the meta-object system, failing as a late-bound host does.
#pragma once

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <string>

#include "gdx/core/language.h"
#include "gdx/core/ui/latebound.h"
#include "platform/com/comptr.h"

namespace gdx::binding {

using latebound::Get;
using latebound::Set;
// Calls a Q_INVOKABLE or slot of as many arguments as are valid; its result, if any.
QVariant Call(QObject* c, const char* method, const QVariant& a = {}, const QVariant& b = {},
              const QVariant& d = {});
using latebound::NoMember;

// The control's register is in the device's description and its type and version have it.
bool ControlSupported(QObject* c);

// The register (1) or entry (2) text of a key in the active device type's text files.
std::string DeviceText(const std::string& key, std::int32_t kind);

QVariant ToQVariant(const hv::Variant& v);
hv::Variant ToComVariant(const QVariant& v);

}  // namespace gdx::binding
