#include "gdx/pages/hartmessage.h"

#include "gdx/core/errors.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"

namespace gdx::pages {

using model_detail::B;
using model_detail::Check;

bool fb_ModemModification(const cls_VIDevice& d) {
    if (Upper(d.Protocol()) != "HART") return false;
    hv::Variant modem;
    return o_User().fb_GetChannelProperty("HART", "ModemModification", modem) &&
           modem.ToLong() >= 2;
}

std::string HartRevisionMessage(std::int32_t target) {
    std::string message = target == 7 ? "HART7" : "HART5";
    message.resize(32, ' ');
    return message;
}

void WriteDeviceMessage(
    QObject* receiver, cls_VIDevice& d, const std::string& message,
    const std::function<void(const std::string&, std::int32_t, std::int32_t)>& complete) {
    IApplication* app = o_User().SMApp();
    if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
    KvrOperation op(receiver, DISPID_KVREV_SENDDEVICECOMMANDCOMPLETE);
    Check(op.Created());
    const std::string id = std::to_string(d.DeviceAddress()) + "." + d.DeviceType();
    LONG connection = 0;
    const HRESULT hr = app->WriteMessage(op.Sink(), B(message).Get(), B(id).Get(), &connection);
    if (connection != 0)
        op.DropWith([app = hv::ComPtr<IApplication>(app), p = d.Protocol(), connection] {
            app->DropCallback(B(p).Get(), connection);
        });
    Check(hr);
    std::vector<hv::Variant> args;
    Check(op.Wait(&args));
    if (args.size() >= 3)
        complete(args[0].ToString(), std::int32_t(args[1].ToLong()),
                 std::int32_t(args[2].ToLong()));
}

}  // namespace gdx::pages
