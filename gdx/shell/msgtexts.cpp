/*
 * Looks up the message texts by their language keys and hands them to the settings object in one
 * pass, a lookup per call and no result to check.
 */
#include "gdx/shell/msgtexts.h"

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"

namespace gdx {

void gs_LoadMessageTexts() {
    // The pointer is followed at once, so the context must already hold its settings object when
    // this runs.
    cls_AppSettings& s = *Ctx().o_AppSettings;
    s.MsgCfail(AppText("MSG_CFAIL"));
    s.MsgDataChanged(AppText("MSG_DATACHANGED"));
    s.MsgDataNotAvailable(AppText("MSG_COMMON_DATANOTAVAILABLE"));
    s.MsgDefault(AppText("MSG_DEFAULT"));
    s.MsgDeviceTagNotFound(AppText("MSG_DEVICETAGNOTFOUND"));
    s.MsgInvalidEntry(AppText("MSG_INVALIDENTRY"));
    s.MsgInvalidEntryForText(AppText("MSG_INVALIDENTRYFORTEXT"));
    s.MsgInvalidEntryTo(AppText("MSG_INVALIDENTRYTO"));
    s.MsgInvalidValue(AppText("MSG_INVALIDVALUE"));
    s.MsgStatusNotOK(AppText("MSG_STATUSNOTOK"));
    // This text and the status caption below come from the APPID keys, not from the MSG ones.
    s.MsgInvalidEntryNAN(AppText("APPID_COMMON_PLSENTERNUMERICVALUES"));
    s.MsgGDXImageStatusText(AppText("APPID_COMMON_STATUS"));
    s.MsgGDXImageStatusOK(AppText("MSG_GDXIMAGE_STATUS_OK"));
    s.MsgGdxImageDefaultHeader(AppText("MSG_GDXIMAGE_DEFAULTHEADER"));
    s.MsgUndefined(AppText("MSG_GDXIMAGE_UNDEFINED"));
    s.MsgBit(AppText("MSG_GDXIMAGE_BIT"));
}

}  // namespace gdx
