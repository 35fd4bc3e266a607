// Late-bound access to a control: properties and methods by name through the meta-object system,
// failing as a late-bound host does (GdxError 438 for a missing member, 383 for a read-only
// property, 13 for a value of the wrong type). Besides a control's declared properties, Get and
// Set take the few dynamic properties that forms carry on purpose: "Tag" (the language key),
// "PictureTag" and "Index" (of a control array). Any other name a control lacks is 438, so a
// misspelt name fails instead of reading as empty or making a new property.
#pragma once

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <string>

#include "gdx/core/language.h"
#include "platform/com/comptr.h"

namespace gdx::binding {

QVariant Get(const QObject* c, const char* name);
void Set(QObject* c, const char* name, const QVariant& value);
// Calls a Q_INVOKABLE or slot of as many arguments as are valid; its result, if any.
QVariant Call(QObject* c, const char* method, const QVariant& a = {}, const QVariant& b = {},
              const QVariant& d = {});
// The error of a member the control lacks, naming the control and the member for the log.
GdxError NoMember(const QObject* c, const char* name);

// The register (1) or entry (2) text of a key in the active device type's text files.
std::string DeviceText(const std::string& key, std::int32_t kind);

QVariant ToQVariant(const hv::Variant& v);
hv::Variant ToComVariant(const QVariant& v);

}  // namespace gdx::binding
