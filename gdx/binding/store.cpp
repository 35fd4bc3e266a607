// The page's store and the page-wide states: write protection, display units, unsaved changes.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/common.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/binding.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/binding/registerlink.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/units.h"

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
    std::vector<QObject*> alive;
    for (QObject* c : refused)
        if (c) alive.push_back(c);
    return gfc_RefusedEntryLines(AppText("APPID_STORE_REFUSEDENTRIES"), alive);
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

// One item a store writes: a control's entry, or a record without a control of its own.
struct PendingItem {
    QObject* control = nullptr;
    MultiControlTag* tag = nullptr;
    std::string id;
};

// What a store of these lists writes, each register once, in the order written. An entry its
// control refuses keeps the value before it, so it looks unchanged: it goes to `refused`, to be
// told, never passed over in silence.
std::vector<PendingItem> PendingItems(const ControlList& controls,
                                      std::vector<MultiControlTag>& tags,
                                      std::vector<QObject*>* refused) {
    std::vector<PendingItem> items;
    std::vector<std::string> ids{""};
    for (QObject* c : controls) {
        if (Reg(c).Refused() && Reg(c).Writable() && !Get(c, "ReadOnly").toBool() &&
            ControlSupported(c)) {
            if (refused) refused->push_back(c);
            continue;
        }
        if (!Writable(c)) continue;
        const std::string& tag = Reg(c).Tag();
        if (fb_TagIsAlreadyInArray(ids, tag)) continue;
        ids.push_back(tag);
        items.push_back({c, nullptr, tag});
    }
    for (MultiControlTag& t : tags) {
        GatherRecord(t);
        if (fb_TagIsAlreadyInArray(ids, t.DeviceTag) || !t.Modified || t.ReadOnly ||
            !t.Supported() || ToRegisterKind(t.RegisterType) != RegisterKind::Holding)
            continue;
        ids.push_back(t.DeviceTag);
        items.push_back({nullptr, &t, t.DeviceTag});
    }
    return items;
}

// A value as its control shows it: a number in the user's unit and decimal sign, an entry of a
// list or a box of a record by its caption, a text as it stands.
std::vector<std::string> EntryLines(const PendingItem& item) {
    namespace wp = hv::widgetpack;
    std::vector<std::string> lines;
    const auto line = [&](QObject* c, const QString& value) {
        lines.push_back(S(FieldName(c) + ": " + value));
    };
    if (QObject* c = item.control) {
        const QVariant& v = Reg(c).ModifiedValue();
        if (auto* box = qobject_cast<const wp::ctx_GDXTextBox*>(c))
            line(c, box->DisplayText(v));
        else if (auto* list = qobject_cast<const wp::ctx_GDXComboBox*>(c))
            line(c, list->GetEnumEntryText(v.toInt()));
        else if (auto* check = qobject_cast<const wp::ctx_GDXCheckBox*>(c))
            line(c, AppQ(check->CheckBoxValue() ? "APPID_TRUE" : "APPID_FALSE"));
        else
            line(c, v.toString());
        return lines;
    }
    // A record names the boxes the user changed: a bit as on or off, the value picked.
    for (QObject* c : item.tag->Controls) {
        if (!ControlSupported(c) || !Reg(c).Modified()) continue;
        if (auto* check = qobject_cast<const wp::ctx_GDXCheckBox*>(c))
            lines.push_back(S(check->CheckBoxCaption().remove('&').trimmed() + ": " +
                              AppQ(check->CheckBoxValue() ? "APPID_TRUE" : "APPID_FALSE")));
        else if (auto* option = qobject_cast<const wp::ctx_GDXOptionButton*>(c);
                 option && option->OptionButtonValue())
            lines.push_back(S(option->OptionButtonCaption().remove('&').trimmed()));
    }
    if (lines.empty())
        lines.push_back(DeviceText(item.id, 1) + ": " +
                        S(wp::GeneralNumberText(item.tag->ShownValue(item.tag->OutputValue))));
    return lines;
}

std::string FailureText(std::int32_t code) {
    const std::string client = Ctx().CommErrorText ? Ctx().CommErrorText(code) : std::string();
    return AppText("APPID_SMARTCONTROL_STORE_FAILED") + " " +
           (client.empty() ? gfc_GetErrorText(code) : client);
}

}  // namespace

std::string gfc_RefusedEntryLines(std::string heading, const std::vector<QObject*>& controls) {
    std::string text = std::move(heading);
    for (QObject* c : controls) {
        const std::string& why = Reg(c).RefusalText();
        text += "\n" + S(FieldName(c)) + (why.empty() ? std::string() : ": " + why);
    }
    return text;
}

std::vector<std::string> gfca_PendingStoreLines(const ControlList& controls,
                                                std::vector<MultiControlTag>& tags) {
    std::vector<std::string> lines;
    for (const PendingItem& item : PendingItems(controls, tags, nullptr))
        for (std::string& l : EntryLines(item)) lines.push_back(std::move(l));
    return lines;
}

bool gfb_EntriesAccepted(const ControlList& controls, const std::string& title,
                         std::vector<QObject*> also) {
    std::vector<QObject*> invalid;
    for (QObject* c : controls)
        if (qobject_cast<const hv::widgetpack::ctx_GDXTextBox*>(c) && ControlSupported(c) &&
            !Get(c, "DeviceTagNotFound").toBool() && Get(c, "InvalidEntry").toBool())
            invalid.push_back(c);
    for (QObject* c : also)
        if (std::find(invalid.begin(), invalid.end(), c) == invalid.end()) invalid.push_back(c);
    if (invalid.empty()) return true;
    gfl_ShellMsgBox(gfc_RefusedEntryLines(AppText("APPID_FRMWIZARD_MSGINVALIDENTRY"), invalid),
                    kStyleExclamation, title);
    return false;
}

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

namespace {

// Counts the windows that show while it lives: a message or a dialog that a store opens
// however it opens it. Menus and tips are no such window.
class WindowWatch : public QObject {
public:
    WindowWatch() {
        if (qApp) qApp->installEventFilter(this);
    }
    bool Saw() const { return m_shown > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && (type == Qt::Dialog || type == Qt::Window || type == Qt::Sheet))
                ++m_shown;
        }
        return false;
    }

private:
    int m_shown = 0;
};

}  // namespace

StoreNotice::StoreNotice()
    : m_writes(cls_VIDevice::WritesAsked()),
      m_boxes(Ctx().BoxCount),
      m_lines(gfl_InfoTextCount()),
      m_windows(std::make_unique<WindowWatch>()) {}

StoreNotice::~StoreNotice() {
    try {
        const bool saw = static_cast<const WindowWatch&>(*m_windows).Saw();
        if (!m_editsLeft && !saw && m_refusals.Empty() && cls_VIDevice::WritesAsked() == m_writes &&
            Ctx().BoxCount == m_boxes && gfl_InfoTextCount() == m_lines)
            gs_AddInfoText(AppText("APPID_STORE_NOTHINGCHANGED"));
    } catch (...) {
        // A line that cannot be written must not end the store's unwinding.
    }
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
        for (const PendingItem& item : PendingItems(controls, tags, &refused)) {
            ids.push_back(item.id);
            kinds.push_back(KindCode(RegisterKind::Holding));
            values.push_back(item.control ? ToComVariant(Reg(item.control).ModifiedValue())
                                          : hv::Variant(DOUBLE(item.tag->OutputValue)));
            itemControl.push_back(item.control);
            itemTag.push_back(item.tag);
            if (item.control) list.push_back(item.control);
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
                : hv::forms::units::ShownUnit(def.unit));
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
