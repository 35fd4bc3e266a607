/*
 * Reads and writes control properties by name and turns each failure into a numbered GdxError.
 * Takes decides which names count: those the control's class declares and a short list of dynamic
 * ones. Get asks it first, while Set goes by the code that SetControlProperty returns.
 */
#include "gdx/core/ui/latebound.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <string>
#include <string_view>

#include "controls/widgetpack/controlkit.h"

namespace gdx::latebound {

namespace {

// The dynamic properties that forms carry on purpose; every other name must be declared.
bool IsFormProperty(const char* name) {
    static constexpr std::string_view kNames[] = {"Tag", "PictureTag", "Index"};
    return std::find(std::begin(kNames), std::end(kNames), std::string_view(name)) !=
           std::end(kNames);
}

}  // namespace

GdxError NoMember(const QObject* c, const char* name) {
    return GdxError(438, "Object doesn't support this property or method (" +
                             (c ? c->objectName().toStdString() : std::string()) + "." + name +
                             ")");
}

bool Takes(const QObject* c, const char* name) {
    // A listed dynamic name counts even if this control never had it set; Get then returns an
    // invalid QVariant. A null control takes nothing, so Get fails with 438 where Set gives 91.
    return c && (c->metaObject()->indexOfProperty(name) >= 0 || IsFormProperty(name));
}

QVariant Get(const QObject* c, const char* name) {
    if (!Takes(c, name)) throw NoMember(c, name);
    return c->property(name);
}

void Set(QObject* c, const char* name, const QVariant& value) {
    if (!c) throw GdxError(91, "Object variable or With block variable not set");
    switch (hv::widgetpack::SetControlProperty(c, name, value)) {
        case 0:
            return;
        case 438:
            // Only listed names get this far, since setProperty would create any undeclared name
            // as a new property.
            if (!IsFormProperty(name)) throw NoMember(c, name);
            c->setProperty(name, value);
            return;
        case 383:
            throw GdxError(383, "Can't set read-only property");
        default:
            throw GdxError(13, "Type mismatch");
    }
}

}  // namespace gdx::latebound
