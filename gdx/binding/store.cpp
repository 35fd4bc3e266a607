// The page's store and the page-wide states: write protection, display units, unsaved changes.
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "gdx/binding/binding.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/binding/registerlink.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

namespace gdx::binding {

namespace {

bool TypeAndVersionSupported(QObject* c) {
    return !Get(c, "DeviceTypeNotSupported").toBool() && !Get(c, "DeviceVerNotSupported").toBool();
}

// A modified, writable, supported holding-register control.
bool Writable(QObject* c) {
    return Reg(c).Modified() && Reg(c).Writable() && !Get(c, "ReadOnly").toBool() &&
           ControlSupported(c);
}

// The name a user knows an entry by: the label beside it, without its colon.
QString FieldName(QObject* c) {
    QObject* label = c->property("FieldLabel").value<QObject*>();
    QString name;
    if (label) {
        const QVariant caption = label->property("LabelCaption");
        name = caption.isValid() ? caption.toString() : label->property("text").toString();
    }
    name = name.remove('&').trimmed();
    while (name.endsWith(':')) name.chop(1);
    return name.isEmpty() ? c->objectName().mid(7) : name;
}

// The notice of the page's Store under way; UI thread only.
RefusalNotice* g_notice = nullptr;

std::string RefusalLines(const std::vector<QPointer<QObject>>& refused) {
    std::string text = AppText("APPID_STORE_REFUSEDENTRIES");
    for (QObject* c : refused) {
        if (!c) continue;
        const std::string& why = Reg(c).RefusalText();
        text += "\n" + S(FieldName(c)) + (why.empty() ? std::string() : ": " + why);
    }
    return text;
}

// Entries the store left out because their values are refused, each with the reason its
// control gives; nothing when every entry was taken. Within a page's Store, told once at its
// end.
void TellRefused(const std::vector<QObject*>& refused) {
    if (refused.empty()) return;
    if (g_notice) {
        for (QObject* c : refused) g_notice->Add(c);
        return;
    }
    std::vector<QPointer<QObject>> list(refused.begin(), refused.end());
    ShowPlainBox(RefusalLines(list), AppText("APPID_STORE_FAILED"), BoxIcon::Warning);
}

// A record shown by check boxes of its bits or option buttons of its values takes what its
// controls hold when they hold a change: the bits changed over the device's value, or the value
// picked. A page that fills a record otherwise (a mode its controls show another way) keeps its
// own.
void GatherRecord(MultiControlTag& t) {
    if (t.Shown || t.Controls.empty()) return;
    std::optional<std::int64_t> value;
    for (QObject* c : t.Controls) {
        const bool check = latebound::Takes(c, "BitFieldEntryIndex");
        if (!check && !latebound::Takes(c, "EnumEntryValue")) return;
        if (!ControlSupported(c) || !Reg(c).Modified()) continue;
        const BoundRegister& r = Reg(c);
        if (!check) {
            value = r.ModifiedValue().toLongLong();
            continue;
        }
        const int bit = Get(c, "BitFieldEntryIndex").toInt();
        if (bit < 0 || bit > 30) return;
        const std::int64_t base = value ? *value : r.DeviceValue().toLongLong();
        const std::int64_t mask = std::int64_t{1} << bit;
        value = Get(c, "CheckBoxValue").toBool() ? (base | mask) : (base & ~mask);
    }
    if (!value) return;
    t.Modified = true;
    t.OutputValue = double(*value);
}

std::string FailureText(std::int32_t code) {
    const std::string client = Ctx().CommErrorText ? Ctx().CommErrorText(code) : std::string();
    return AppText("APPID_SMARTCONTROL_STORE_FAILED") + " " +
           (client.empty() ? gfc_GetErrorText(code) : client);
}

}  // namespace

RefusalNotice::RefusalNotice() : m_outer(g_notice) {
    g_notice = this;
}

RefusalNotice::~RefusalNotice() {
    g_notice = m_outer;
    if (m_refused.empty()) return;
    if (m_outer) {
        for (const QPointer<QObject>& c : m_refused)
            if (c) m_outer->Add(c);
        return;
    }
    try {
        ShowPlainBox(RefusalLines(m_refused), AppText("APPID_STORE_FAILED"), BoxIcon::Warning);
    } catch (...) {
        // A notice that cannot be shown must not end the store's unwinding.
    }
}

void RefusalNotice::Add(QObject* c) {
    for (const QPointer<QObject>& known : m_refused)
        if (known == c) return;
    m_refused.emplace_back(c);
}

std::vector<std::int32_t> gfla_StoreSmartControls(const ControlList& controls,
                                                  const ControlList& linked,
                                                  std::vector<MultiControlTag>& tags) {
    std::vector<std::int32_t> errors;
    std::vector<QObject*> refused;
    size_t n = 0;
    // A store that fails as a whole fails every item: callers that scan the codes must not
    // take an empty or short list for success.
    const auto failAll = [&](std::int32_t code) {
        errors.resize(n, 0);
        for (std::int32_t& e : errors)
            if (e == 0) e = code;
    };
    try {
        // Items as written: the control or the tag each one came from.
        std::vector<std::string> ids{""};
        std::vector<hv::Variant> values{hv::Variant()};
        std::vector<std::int32_t> kinds{0};
        std::vector<QObject*> itemControl;
        std::vector<MultiControlTag*> itemTag;
        ControlList list;
        for (QObject* c : controls) {
            // A refused entry keeps the value before it, so it looks unchanged: it is told,
            // never passed over in silence, and the other entries are stored.
            if (Reg(c).Refused() && Reg(c).Writable() && !Get(c, "ReadOnly").toBool() &&
                ControlSupported(c)) {
                refused.push_back(c);
                continue;
            }
            if (!Writable(c)) continue;
            const BoundRegister& r = Reg(c);
            if (fb_TagIsAlreadyInArray(ids, r.Tag())) continue;
            ids.push_back(r.Tag());
            kinds.push_back(KindCode(RegisterKind::Holding));
            values.push_back(ToComVariant(r.ModifiedValue()));
            itemControl.push_back(c);
            itemTag.push_back(nullptr);
            list.push_back(c);
        }
        for (MultiControlTag& t : tags) {
            GatherRecord(t);
            if (fb_TagIsAlreadyInArray(ids, t.DeviceTag) || !t.Modified || t.ReadOnly ||
                !t.Supported() || ToRegisterKind(t.RegisterType) != RegisterKind::Holding)
                continue;
            ids.push_back(t.DeviceTag);
            kinds.push_back(KindCode(RegisterKind::Holding));
            values.push_back(hv::Variant(DOUBLE(t.OutputValue)));
            itemControl.push_back(nullptr);
            itemTag.push_back(&t);
        }
        for (QObject* c : linked)
            if (Writable(c)) list.push_back(c);
        n = ids.size() - 1;
        const auto& device = o_ActiveDevice();
        if (!device) throw GdxError(91, "Object variable or With block variable not set");
        cls_VIDevice& d = *device;
        for (QObject* c : list) ShowWaiting(c, true);
        if (n > 0) {
            std::vector<std::string> written = ids;
            const std::int32_t rc =
                d.fl_StoreSmartControlValues(written, values, std::int16_t(n), kinds, errors);
            if (rc != 0 || d.CFail) failAll(rc != 0 ? rc : kErrUnknown);
        }
        for (QObject* c : list) ShowWaiting(c, false);
        if (d.CFail) {
            for (QObject* c : list) ShowFailed(c, true);
            // A record without a control of its own tells its page that it was not written.
            for (MultiControlTag* t : itemTag)
                if (t) t->CFail = true;
        } else {
            for (QObject* c : list) {
                ShowFailed(c, false);
                Set(c, "ReadOnly", d.DeviceReadOnly);
            }
        }
        if (d.DeviceState()) {
            for (size_t i = 0; i < errors.size() && i < itemControl.size(); ++i) {
                // What the device took is its value now: no longer an unstored change while
                // the page reads it back.
                if (errors[i] == 0) {
                    if (QObject* c = itemControl[i]; c && !d.CFail) ShowStored(c);
                    // A record's controls, so that a report read before the write does not
                    // bring the old value back to them and to the record.
                    if (MultiControlTag* t = itemTag[i]; t && !d.CFail)
                        for (QObject* c : t->Controls)
                            if (ControlSupported(c))
                                ShowStored(c, t->ShownValue(t->OutputValue),
                                           t->ShownValue(t->DeviceValue));
                    continue;
                }
                const QString text = Q(FailureText(errors[i]));
                if (MultiControlTag* t = itemTag[i]) {
                    t->CFail = true;
                    t->MsgCfail = S(text);
                }
                if (QObject* c = itemControl[i]) {
                    if (Get(c, "ReadOnly").toBool()) continue;
                    ShowFailure(c, text);
                } else {
                    for (auto* l : {&itemTag[i]->Controls, &itemTag[i]->StateControls})
                        for (QObject* c : *l) {
                            ShowFailure(c, text);
                        }
                }
            }
        }
    } catch (const GdxError& e) {
        failAll(e.Number() != 0 ? e.Number() : kErrUnknown);
        ShowPlainBox(gfc_ErrorBoxText(AppText("APPID_STORE_FAILED"), e.Number(), e.what(),
                                      CurrentErrorContext()),
                     AppText("APPID_COMMON_ERROR"), BoxIcon::Error);
    }
    TellRefused(refused);
    return errors;
}

void gs_SetSmartControlsReadOnly(QWidget* form, bool readOnly) {
    for (QObject* c : form->findChildren<QObject*>()) {
        const QString name = c->objectName().toLower();
        if (!name.startsWith("ctx") || name.startsWith("ctx_lbl")) continue;
        if (TypeAndVersionSupported(c)) Set(c, "ReadOnly", readOnly);
    }
}

void gs_UpdateUnitLabels(QWidget* form) {
    const auto& device = o_ActiveDevice();
    if (!device) throw GdxError(91, "Object variable or With block variable not set");
    for (QObject* c : form->findChildren<QObject*>()) {
        const QString kind = c->objectName().left(7);
        if (kind != "ctx_txt" && kind != "ctx_sld" && kind != "ctx_upd") continue;
        if (!TypeAndVersionSupported(c)) continue;
        const BoundRegister& r = Reg(c);
        const RegisterDefaults def = device->ft_GetDefaultValues(r.Tag(), KindCode(r.Kind()));
        const std::int32_t unitType = Get(c, "UnitType").toInt();
        Set(c, "OutputUnit",
            unitType >= 0 && unitType <= 5 && Ctx().o_AppSettings
                ? Ctx().o_AppSettings->fl_GetUnits(unitType)
                : def.unit);
        Set(c, "UnitLabelCaption", AppQ(S(Call(c, "fc_GetCaptionID").toString())));
    }
}

bool gfb_IsFormDataModified(QWidget* form) {
    for (QObject* c : form->findChildren<QObject*>()) {
        const QString name = c->objectName().toLower();
        if (name == "ctx_txtburstcmdnum1h7") continue;
        const QString kind = name.left(7);
        if (kind != "ctx_txt" && kind != "ctx_cbo" && kind != "ctx_lst" && kind != "ctx_chk" &&
            kind != "ctx_opt")
            continue;
        if (Reg(c).Modified() && Reg(c).Writable()) return true;
    }
    return false;
}

std::vector<std::int32_t> gfla_ReverseArray(const std::vector<std::int32_t>& values) {
    return {values.rbegin(), values.rend()};
}

std::int32_t gfl_ConvertFloatToDword(float value) {
    const auto& d = o_ActiveDevice();
    if (o_User().ActiveDevice() == 0 || !d) return 0;
    std::int32_t image = 0;
    return SUCCEEDED(d->fl_ConvertFloatToDword(value, image)) ? image : 0;
}

}  // namespace gdx::binding
