// The binding's late-bound access to a control: properties and methods by name through the
// meta-object system, failing as a late-bound host does (GdxError 438 for a missing member,
// 383 for a read-only property, 13 for a value of the wrong type). Internal to gdx/binding.
#pragma once

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <string>

#include "platform/com/comptr.h"

namespace gdx::binding {

QVariant Get(QObject* c, const char* name);
void Set(QObject* c, const char* name, const QVariant& value);
// Calls a Q_INVOKABLE or slot of as many arguments as are valid; its result, if any.
QVariant Call(QObject* c, const char* method, const QVariant& a = {}, const QVariant& b = {},
              const QVariant& d = {});

// The register (1) or entry (2) text of a key in the active device type's text files.
std::string DeviceText(const std::string& key, std::int32_t kind);

QVariant ToQVariant(const hv::Variant& v);
hv::Variant ToComVariant(const QVariant& v);

}  // namespace gdx::binding
