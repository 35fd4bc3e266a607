// The wizard's store of the device-tag frame: widget by widget, the message either written,
// sent as the message-write command on a modem channel, or taken as a HART-revision command.
#include <QApplication>

#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/activate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/hartmessage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/wizard/wizard.h"

namespace gdx::pages {

using model_detail::B;
using model_detail::Check;

void frm_Wizard::StoreOneWidget(QObject* c) {
    std::vector<binding::MultiControlTag> none;
    binding::gfla_StoreSmartControls({c}, {}, none);
    SleepDoEvents(100);
}

// The device keeps its tag, message and descriptor in capitals.
void frm_Wizard::UpperCaseTagTexts() {
    for (wp::ctx_GDXTextBox* c : {ctx_txtDeviceTag, ctx_txtDeviceMessage, ctx_txtDeviceDescriptor})
        if (binding::Reg(c).Modified())
            binding::Set(c, "ModifiedValue", binding::Get(c, "OutputValue").toString().toUpper());
}

void frm_Wizard::StoreDeviceTag() {
    cls_VIDevice& d = *o_ActiveDevice;
    UpperCaseTagTexts();
    const bool tagChanged = binding::Reg(ctx_txtDeviceTag).Modified();
    StoreOneWidget(ctx_txtDeviceTag);
    // Only a tag the device took counts: the device is renamed after it.
    if (tagChanged && !binding::Get(ctx_txtDeviceTag, "CFail").toBool()) b_TagStored = true;
    const std::int32_t request =
        RevisionRequest(d, S(binding::Get(ctx_txtDeviceMessage, "ModifiedValue").toString()));
    if (request != 0)
        ChangeHartRevision(request);
    else if (fb_ModemModification(d) && binding::Reg(ctx_txtDeviceMessage).Modified())
        StoreModemMessage(d, ctx_txtDeviceMessage, "frm_Wizard");
    else
        StoreOneWidget(ctx_txtDeviceMessage);
    StoreOneWidget(ctx_txtDeviceDescriptor);
    StoreDateEntry(ctx_txtDeviceDate);
    SleepDoEvents(100);
    StoreOneWidget(ctx_txtLongTag);
}

void frm_Wizard::ChangeHartRevision(std::int32_t request) {
    RevisionSteps steps{"frm_Wizard", {}, {}, {}};
    const std::int32_t old = o_ActiveDevice->HartRevision();
    // Up to 12 polls of half a second for the channel to follow; a channel that does not is
    // no failure.
    steps.written = [old] {
        cls_User& user = o_User();
        for (int i = 0; i < 12; ++i) {
            hv::Variant version;
            if (!user.fb_GetChannelProperty("HART", "Version", version) || version.ToLong() != old)
                break;
            SleepDoEvents(500);
            if (Ctx().gb_EndProgram) return;
        }
    };
    steps.changed = [this](std::int32_t revision) { s_ShowLongTag(revision == 7); };
    StoreRevisionRequest(*o_ActiveDevice, ctx_txtDeviceMessage, request, steps);
}

}  // namespace gdx::pages
