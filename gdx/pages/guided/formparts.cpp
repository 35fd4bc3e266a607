#include "gdx/pages/guided/formparts.h"

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/videvice.h"

namespace gdx::pages::guided {

void MoveTwips(QWidget* c, int left, int top) {
    c->move(left / kTwipsPerPixel, top / kTwipsPerPixel);
}

int LeftTwips(const QWidget* c) {
    return c->x() * kTwipsPerPixel;
}

int TopTwips(const QWidget* c) {
    return c->y() * kTwipsPerPixel;
}

void PushToControls(const binding::MultiControlTag& record) {
    for (QObject* c : record.Controls) {
        binding::Set(c, "DeviceValue", record.DeviceValue);
        binding::Set(c, "DataNotAvailable", record.DataNotAvailable);
    }
}

void CountDeviceForm(bool& counted, bool open) {
    auto& settings = Ctx().o_AppSettings;
    if (!settings || counted == open) return;
    const int step = open ? 1 : -1;
    settings->FormCount(std::int16_t(settings->FormCount() + step));
    settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + step));
    counted = open;
}

}  // namespace gdx::pages::guided
