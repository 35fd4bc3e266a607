// The bound register of a control: every bound control (an object named "ctx_…" with a
// DeviceTag) shows one register of the active device, and gdx's code reaches that register's
// state here rather than through the control's properties by name. The binding attaches it when
// it loads the form (or on first access), feeds it from the read groups, one-shot reads and
// stores, and takes the user's edits into its modified value. UI thread only.
#pragma once

#include <QObject>

#include "gdx/model/boundregister.h"

#pragma GCC visibility push(hidden)

namespace gdx::binding {

// The control's register; GdxError 438 for an object that is not a bound control.
BoundRegister& Reg(QObject* control);
// The same for reading: attaching the register does not change what the control shows.
const BoundRegister& Reg(const QObject* control);

}  // namespace gdx::binding

#pragma GCC visibility pop
