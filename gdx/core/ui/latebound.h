// Late-bound access to a control's properties by name, failing as a late-bound host does
// (GdxError 438 for a missing member, 383 for a read-only property, 13 for a value of the
// wrong type or one the control refused). Besides a control's declared properties, Get and
// Set take the few dynamic properties that forms carry on purpose: "Tag" (the language key),
// "PictureTag" and "Index" (of a control array). Any other name a control lacks is 438, so a
// misspelt name fails instead of reading as empty or making a new property. UI thread only.
#pragma once

#include <QVariant>

#include "gdx/core/language.h"

class QObject;

namespace gdx::latebound {

QVariant Get(const QObject* c, const char* name);
void Set(QObject* c, const char* name, const QVariant& value);
// Whether Get and Set take the name on this control: for a sweep over controls of several
// classes, where a class without the property simply has none.
bool Takes(const QObject* c, const char* name);
// The error of a member the control lacks, naming the control and the member for the log.
GdxError NoMember(const QObject* c, const char* name);

}  // namespace gdx::latebound
