#include "gdx/core/msgtexts.h"

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"

namespace gdx {

namespace {

using Getter = const std::string& (cls_AppSettings::*)() const;
using Setter = void (cls_AppSettings::*)(const std::string&);

struct MessageText {
    const char* property;
    const char* key;
    Getter get;
    Setter set;
};

#define GDX_MSG(Name, Key)                                         \
    {                                                              \
#Name, Key, static_cast < Getter>(&cls_AppSettings::Name), \
            static_cast < Setter>(&cls_AppSettings::Name)          \
    }

const MessageText kTexts[] = {
    GDX_MSG(MsgCfail, "MSG_CFAIL"),
    GDX_MSG(MsgDataChanged, "MSG_DATACHANGED"),
    GDX_MSG(MsgDataNotAvailable, "MSG_COMMON_DATANOTAVAILABLE"),
    GDX_MSG(MsgDefault, "MSG_DEFAULT"),
    GDX_MSG(MsgDeviceTagNotFound, "MSG_DEVICETAGNOTFOUND"),
    GDX_MSG(MsgInvalidEntry, "MSG_INVALIDENTRY"),
    GDX_MSG(MsgInvalidEntryForText, "MSG_INVALIDENTRYFORTEXT"),
    GDX_MSG(MsgInvalidEntryTo, "MSG_INVALIDENTRYTO"),
    GDX_MSG(MsgInvalidValue, "MSG_INVALIDVALUE"),
    GDX_MSG(MsgStatusNotOK, "MSG_STATUSNOTOK"),
    GDX_MSG(MsgInvalidEntryNAN, "APPID_COMMON_PLSENTERNUMERICVALUES"),
    GDX_MSG(MsgInvalidEntryDecimal, "MSG_INVALIDENTRYDECIMAL"),
    GDX_MSG(MsgInvalidEntryNANRange, "MSG_INVALIDENTRYNANRANGE"),
    GDX_MSG(MsgGDXImageStatusText, "APPID_COMMON_STATUS"),
    GDX_MSG(MsgGDXImageStatusOK, "MSG_GDXIMAGE_STATUS_OK"),
    GDX_MSG(MsgGdxImageDefaultHeader, "MSG_GDXIMAGE_DEFAULTHEADER"),
    GDX_MSG(MsgUndefined, "MSG_GDXIMAGE_UNDEFINED"),
    GDX_MSG(MsgBit, "MSG_GDXIMAGE_BIT"),
};

#undef GDX_MSG

}  // namespace

void gs_LoadMessageTexts() {
    cls_AppSettings& s = *Ctx().o_AppSettings;
    for (const MessageText& t : kTexts) (s.*t.set)(AppText(t.key));
}

std::string fc_MessageText(std::string_view property) {
    for (const MessageText& t : kTexts) {
        if (property != t.property) continue;
        const auto& s = Ctx().o_AppSettings;
        // Before the texts were loaded (a page built without the program start) the language
        // text itself.
        if (!s || (*s.*t.get)().empty()) return AppText(t.key);
        return (*s.*t.get)();
    }
    return {};
}

}  // namespace gdx
