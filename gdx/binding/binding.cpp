/*
 * Ties the controls of a form to the registers of the active device. Loading walks the form, gives
 * each control whose name starts with "ctx" a register link and fills its texts, units, limits and
 * entries from the device's description. Group creation then numbers the supported controls and
 * tags from 1 and registers them at the device; callbacks bring values back under those numbers,
 * while a direct read matches its answers by position. Loading has to come before both, since it
 * sets the flags by which they leave controls out. The device's CFail and the group's DataReceived
 * carry state from one step to the next.
 */
#include "gdx/binding/binding.h"

#include <QDateTime>
#include <QMetaObject>
#include <QMetaProperty>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/binding/registerlink.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/msgtexts.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/units.h"
#include "platform/forms/vb.h"
#include "platform/win/time.h"

namespace gdx::binding {

namespace {

constexpr const char* kObject = "bas_GlobalProcedures";

// Matches in any letter case, so "CTX_txtSpeed" is bound and "cmdClose" is not. The prefix alone
// decides whether a control gets a register link; which settings it then gets depends on Kind.
bool IsBoundName(const QString& name) {
    return name.left(3).toLower() == "ctx";
}

// One name serves twice, as the control's property and as the message's key, so a name added to a
// list has to exist as both.
void SetMessages(QObject* c, std::initializer_list<const char*> names) {
    for (const char* n : names) Set(c, n, Q(fc_MessageText(n)));
}

// Turns a missing active device into error 91, so callers can use the reference without a check of
// their own.
cls_VIDevice& Device() {
    const auto& d = o_ActiveDevice();
    if (!d) throw GdxError(91, "Object variable or With block variable not set");
    return *d;
}

// The default message is a copy of the header just stored, so the header has to be set first.
void SetHeader(QObject* c) {
    Set(c, "MessageHeader", Q(DeviceText(S(Get(c, "DeviceTag").toString()), kCsrRegister)));
    Set(c, "MsgDefault", Get(c, "MessageHeader"));
}

// The control itself names the language key of its unit caption; this resolves the key to the
// text.
void SetUnitCaption(QObject* c) {
    Set(c, "UnitLabelCaption", AppQ(S(Call(c, "fc_GetCaptionID").toString())));
}

// Without application settings the answer is unit 0.
std::int32_t ChosenUnit(std::int32_t unitType) {
    return Ctx().o_AppSettings ? Ctx().o_AppSettings->fl_GetUnits(unitType) : 0;
}

// The old entries go first, so loading again for another device does not add to the previous list.
// An empty table marks the tag as not found, which takes the control out of groups and reads
// through ControlSupported.
void SetEntries(QObject* c, const EntryTable& t, const char* clear, const char* add) {
    Call(c, clear);
    if (t.count < 1) {
        Set(c, "DeviceTagNotFound", true);
        return;
    }
    Set(c, "DeviceTagNotFound", false);
    for (std::int16_t i = 0; i < t.count; ++i)
        Call(c, add, Q(DeviceText(t.names[size_t(i)], kCsrEntries)), int(t.values[size_t(i)]));
}

// A register without a unit code is not in the description; otherwise its unit becomes the
// control's device and default unit.
bool DeviceUnitFound(QObject* c, const RegisterDefaults& def) {
    // Written in both cases, so a mark left by an earlier device is removed when the new one knows
    // the register.
    Set(c, "DeviceTagNotFound", def.unit == -999);
    if (def.unit == -999) return false;
    Set(c, "DefaultUnit", def.unit);
    Set(c, "DeviceUnit", def.unit);
    return true;
}

// The settings of one kind of control, in the order of the page load.
void LoadControl(QObject* c, const QString& kind, cls_VIDevice& d) {
    const auto readOnly = [&] { Set(c, "ReadOnly", d.DeviceReadOnly); };
    const std::string tag = Reg(c).Tag();
    const std::int32_t regType = KindCode(Reg(c).Kind());
    if (kind == "ctx_txt") {
        const std::int32_t unitType = Get(c, "UnitType").toInt();
        readOnly();
        SetUnitCaption(c);
        const std::string type = d.fc_GetRegisterType(tag, regType);
        const RegisterDefaults def = d.ft_GetDefaultValues(tag, regType);
        // Unit types 0 to 5 follow the user's settings: type 3 shows whatever unit is chosen for
        // type 3. Any other type, say 7, is shown in the unit derived from the register's own.
        Set(c, "OutputUnit",
            unitType >= 0 && unitType <= 5 ? ChosenUnit(unitType)
                                           : hv::forms::units::ShownUnit(def.unit));
        if (DeviceUnitFound(c, def)) {
            // The range check needs both limits. A register with a minimum alone has its check
            // switched off, and the control's MinValue and MaxValue stay as they were.
            if (def.hasMinimum && def.hasMaximum) {
                Set(c, "InvalidEntryEnable", true);
                Set(c, "MinValue", def.minimum);
                Set(c, "MaxValue", def.maximum);
            } else {
                Set(c, "InvalidEntryEnable", false);
            }
            // A whole-number register without a unit is a count: it shows no decimals.
            if (def.unit == hv::forms::units::kNoneUnit &&
                (type == "WORD" || type == "SWORD" || type == "INT" || type == "DWORD"))
                Set(c, "NumberOfDigits", 0);
        }
        // Has to run before the character rules below: MsgInvalidEntryForText gets its general
        // text here, and a text register then replaces it with the one that names its characters.
        SetMessages(c, {"MsgCfail", "MsgDataChanged", "MsgDataNotAvailable", "MsgDeviceTagNotFound",
                        "MsgInvalidEntry", "MsgInvalidEntryForText", "MsgInvalidEntryTo",
                        "MsgInvalidEntryNAN", "MsgInvalidEntryDecimal", "MsgInvalidEntryNANRange"});
        // A text register keeps only the characters of its set: an entry with another is
        // refused in the box, which says which ones it keeps, before anything is stored.
        if (Get(c, "EntryType").toInt() == 0) {
            // A search that may match at position 0 alone, so it tests how the type begins:
            // "PCKSTR16" counts as packed, whatever follows the prefix.
            const bool packed = type.rfind("PCKSTR", 0) == 0;
            if (packed || type == "STR32") {
                Set(c, "Characters", QString(packed ? "packed" : "latin1"));
                Set(c, "MsgInvalidEntryForText",
                    AppQ(packed ? "APPID_TEXT_PACKEDCHARACTERS" : "APPID_TEXT_LATINCHARACTERS"));
            }
        }
        SetHeader(c);
    } else if (kind == "ctx_cbo" || kind == "ctx_lst") {
        readOnly();
        // Chooses the table and the two control methods together. They have to stay a matching
        // set, since a list box takes bit field entries and a combo box enum entries.
        const bool bits = kind == "ctx_lst";
        SetEntries(c,
                   bits ? d.ft_GetBitFieldEntries(tag, regType) : d.ft_GetEnumEntries(tag, regType),
                   bits ? "ClearBitFieldList" : "ClearEnumList",
                   bits ? "AddBitFieldEntry" : "AddEnumEntry");
        SetMessages(c, {"MsgCfail", "MsgDataChanged", "MsgDataNotAvailable", "MsgDeviceTagNotFound",
                        "MsgInvalidValue"});
        SetHeader(c);
    } else if (kind == "ctx_chk" || kind == "ctx_opt") {
        readOnly();
        const bool option = kind == "ctx_opt";
        // An option button finds its entry by label and a check box by the plain lookup; both
        // answer with a name for the caption and a value. The value goes to a different property
        // in each case, EnumEntryValue or BitFieldEntryIndex.
        const EntryValue e =
            option ? d.fl_GetLabelEntryValue(tag, regType) : d.fl_GetEntryValue(tag, regType);
        if (!e.found) {
            Set(c, "DeviceTagNotFound", true);
        } else {
            Set(c, "DeviceTagNotFound", false);
            Set(c, option ? "OptionButtonCaption" : "CheckBoxCaption",
                Q(DeviceText(e.name, kCsrEntries)));
            Set(c, option ? "EnumEntryValue" : "BitFieldEntryIndex", int(e.value));
        }
        SetMessages(c,
                    {"MsgCfail", "MsgDataChanged", "MsgDataNotAvailable", "MsgDeviceTagNotFound"});
        std::string header;
        if (!tag.empty()) {
            // The header is the second part of the tag. For "Drive.Mode.Auto" the dots are at 5
            // and 10, so substr(6, 4) gives "Mode"; for "Drive.Mode" there is no second dot and
            // the rest is taken. A tag without a dot raises error 9, which gs_LoadSmartControls
            // reports and passes on, ending the load. An empty tag skips this and leaves the
            // header empty.
            const size_t dot = tag.find('.');
            if (dot == std::string::npos) throw GdxError(9, "Subscript out of range");
            const size_t next = tag.find('.', dot + 1);
            header = DeviceText(
                tag.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1),
                kCsrEntries);
        }
        Set(c, "MessageHeader", Q(header));
        Set(c, "MsgDefault", Q(header));
    } else if (kind == "ctx_lbl") {
        // A label without a register (its page sets its caption) names nothing to look for.
        Set(c, "DeviceTagNotFound", !tag.empty() && d.fb_GetDeviceTagStatus(tag, regType));
        // A label shows the register's text from the language files, not the value read from the
        // device.
        if (!tag.empty()) Set(c, "DeviceValue", Q(DeviceText(tag, kCsrRegister)));
    } else if (kind == "ctx_sld" || kind == "ctx_upd") {
        const std::int32_t unitType = Get(c, "UnitType").toInt();
        readOnly();
        Set(c, "OutputUnit",
            unitType >= 0 && unitType <= 5 ? QVariant(ChosenUnit(unitType))
                                           : Get(c, "DefaultUnit"));
        SetUnitCaption(c);
        const RegisterDefaults def = d.ft_GetDefaultValues(tag, regType);
        if (DeviceUnitFound(c, def)) {
            // A limit the description does not give stays open (NaN): it clips nothing.
            const double open = std::numeric_limits<double>::quiet_NaN();
            Set(c, "MinValue", def.hasMinimum ? def.minimum : open);
            Set(c, "MaxValue", def.hasMaximum ? def.maximum : open);
        }
        SetMessages(c, {"MsgCfail", "MsgDataChanged", "MsgDataNotAvailable", "MsgDeviceTagNotFound",
                        "MsgInvalidValue"});
        SetHeader(c);
    } else if (kind == "ctx_img") {
        readOnly();
        const EntryTable t = d.ft_GetBitFieldEntries(tag, regType);
        if (t.count < 1) {
            Set(c, "DeviceTagNotFound", true);
        } else {
            // The image is told the number of entries before they arrive, and each entry carries
            // its zero-based position besides its name and value.
            Call(c, "MaxEntries", int(t.count));
            Set(c, "DeviceTagNotFound", false);
            for (std::int16_t i = 0; i < t.count; ++i)
                Call(c, "AddBitFieldEntry", Q(DeviceText(t.names[size_t(i)], kCsrEntries)),
                     int(t.values[size_t(i)]), int(i));
        }
        SetMessages(c, {"MsgCfail", "MsgDataNotAvailable", "MsgDeviceTagNotFound", "MsgStatusNotOK",
                        "MsgUndefined", "MsgBit"});
        Set(c, "MessageHeader", Q(DeviceText(tag, kCsrRegister)));
        Set(c, "MsgDefault", Q(fc_MessageText("MsgGdxImageDefaultHeader")));
        Set(c, "MsgStatusOK", Q(fc_MessageText("MsgGDXImageStatusOK")));
        Set(c, "StatusText", Q(fc_MessageText("MsgGDXImageStatusText")));
    } else {
        // A bound name of another kind keeps its link but gets no settings, and its failure mark
        // is left alone.
        return;
    }
    // Reached by the kinds handled above, so a failure shown before a reload does not outlast it.
    ShowFailed(c, false);
}

// Seven characters are the prefix, the underscore and a three-letter kind: "ctx_txtSpeed" gives
// "ctx_txt". The lower case is needed because the callers compare with lower-case literals.
QString Kind(QObject* c) {
    return c->objectName().left(7).toLower();
}

// Every entry of a supported tag's two control lists, as the group's state reaches them.
template <class F>
void ForTagControls(const MultiControlTag& t, F f) {
    for (QObject* c : t.Controls) f(c);
    for (QObject* c : t.StateControls) f(c);
}

// Single controls are tested one by one, but for a tag the test is made on the tag as a whole, and
// then its controls and state controls all get the mark.
void SetWaiting(SmartControlGroup& g, bool waiting) {
    for (QObject* c : g.Controls)
        if (ControlSupported(c)) ShowWaiting(c, waiting);
    for (const MultiControlTag& t : g.MultiTags)
        if (t.Supported()) ForTagControls(t, [&](QObject* c) { ShowWaiting(c, waiting); });
}

// Returns 0 on success and an error number otherwise. The arrays handed over have an unused slot
// 0, so the items run from 1 to ItemCount.
std::int32_t CreateAtDevice(SmartControlGroup& g) {
    return Device().fl_CreateGroup(g.GroupName, g.TransID, g.GroupID, g.Identifiers,
                                   g.RegisterTypes, g.CancelID, g.ItemCount);
}

// Clearing the two received flags matters for gs_UpdateSmartControls: the first report after this
// counts as a read that was asked for and may replace what the user has changed. Later reports of
// an unchanged value leave such changes alone.
void GroupCreated(SmartControlGroup& g) {
    g.Created = true;
    g.Destroyed = false;
    g.DataReceived = false;
    for (MultiControlTag& t : g.MultiTags) t.Received = false;
    SetWaiting(g, true);
}

// The description is the same text for each failure to create a group, so the number is what tells
// the cases apart.
void ReportCreateFailed(std::int32_t number) {
    std::string description = AppText("APPID_ERRSTR_CREATE_GROUP_FAILED");
    gs_ReportError(number, description, "", "", false);
}

// No data, or the marker of a tag that the description lacks: a 16-bit -999 counts as that
// marker only when the description really lacks the tag, since a register can hold -999.
bool IsNoData(cls_VIDevice& d, const hv::Variant& v, const std::string& tag, std::int32_t kind) {
    if (v->vt == VT_I2 && v->iVal == kTagNotDefined) return d.fb_GetDeviceTagStatus(tag, kind);
    return v->vt == VT_BSTR && v.ToString() == "DATANOTAVAILABLE";
}

std::vector<std::int32_t> Longs(const hv::Variant& v) {
    std::vector<std::int32_t> out;
    for (const hv::Variant& e : ArrayElements(*v.Get())) out.push_back(e.ToLong());
    return out;
}

}  // namespace

// Group creation asks this once and fixes the item numbers by the answer. If a later load changes
// the flags, the existing group keeps its old numbering, and gs_RecreateSmartControlGroup reuses
// it too.
bool ControlSupported(QObject* c) {
    return !Get(c, "DeviceTagNotFound").toBool() && !Get(c, "DeviceTypeNotSupported").toBool() &&
           !Get(c, "DeviceVerNotSupported").toBool();
}

// The device is fetched before the language is tested, so without an active device this raises
// error 91 even where the readable form of the key would have been enough.
std::string DeviceText(const std::string& key, std::int32_t kind) {
    cls_VIDevice& d = Device();
    if (!Ctx().o_Language) return cls_Language::ReadableKey(key, kind);
    return Ctx().o_Language->fc_GetDeviceCSRString(
        {d.DevCSRRegFileHandle, d.DevCSREntriesFileHandle}, key, kind);
}

// Empty and null values become an invalid QVariant. Types without a case of their own go through
// ToLong, so a 16-bit 7 arrives as the int 7.
QVariant ToQVariant(const hv::Variant& v) {
    switch (v->vt) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BSTR:
            return Q(v.ToString());
        case VT_BOOL:
            return v.ToBool();
        case VT_DATE: {
            // A date reaches the controls as a date, for the pages' date rules.
            SYSTEMTIME st{};
            // A date that cannot be split into calendar parts is passed on as its raw number
            // instead of being lost.
            if (!VariantTimeToSystemTime(v->date, &st)) return v.ToDouble();
            return QDateTime(QDate(st.wYear, st.wMonth, st.wDay),
                             QTime(st.wHour, st.wMinute, st.wSecond));
        }
        case VT_R4:
        case VT_R8:
        case VT_CY:
            return v.ToDouble();
        default:
            return int(v.ToLong());
    }
}

// The way back from a control's value. Types without a case travel as text, and so does an invalid
// QVariant: an empty value that went through ToQVariant returns as empty text, not as VT_EMPTY.
hv::Variant ToComVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return hv::Variant(v.toBool());
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
            return hv::Variant(LONG(v.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return hv::Variant(DOUBLE(v.toDouble()));
        case QMetaType::QDateTime: {
            const QDateTime when = v.toDateTime();
            SYSTEMTIME st{};
            st.wYear = WORD(when.date().year());
            st.wMonth = WORD(when.date().month());
            st.wDay = WORD(when.date().day());
            st.wHour = WORD(when.time().hour());
            st.wMinute = WORD(when.time().minute());
            st.wSecond = WORD(when.time().second());
            hv::Variant out;
            // An invalid date, or one that the system cannot convert, is sent as its text. The
            // type is set to VT_DATE after the conversion has worked, so a half-filled date is not
            // returned.
            if (!when.isValid() || !SystemTimeToVariantTime(&st, &out->date))
                return hv::Variant(std::string_view(S(v.toString())));
            out->vt = VT_DATE;
            return out;
        }
        default:
            return hv::Variant(std::string_view(S(v.toString())));
    }
}

// Calls a method of the control by name through Qt's meta-object, with up to three arguments. It
// throws error 91 for a null control, error 13 for an argument that does not convert and the
// NoMember error when nothing fits.
QVariant Call(QObject* c, const char* method, const QVariant& a, const QVariant& b,
              const QVariant& d) {
    if (!c) throw GdxError(91, "Object variable or With block variable not set");
    const QMetaObject* mo = c->metaObject();
    std::vector<QVariant> args;
    // An invalid QVariant stands for "no argument" and is left out of the count, so it cannot be
    // passed on as a value.
    for (const QVariant* v : {&a, &b, &d})
        if (v->isValid()) args.push_back(*v);
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        // Name and number of parameters decide, not their types. Inherited methods have the lower
        // indexes, so of two overloads with equally many parameters the one from the base class is
        // taken.
        if (m.name() != method || m.parameterCount() != int(args.size())) continue;
        std::vector<QVariant> converted;
        for (size_t k = 0; k < args.size(); ++k) {
            QVariant x = args[k];
            // Qt's invoke compares the argument types with the declared ones and does not convert,
            // so this has to be done beforehand. The text "12" passes for an int parameter; "abc"
            // ends in error 13.
            if (!x.convert(QMetaType(m.parameterType(int(k))))) throw GdxError(13, "Type mismatch");
            converted.push_back(std::move(x));
        }
        // Storage of the declared return type, default-constructed, for invoke to write into. A
        // void method has none, and the caller gets an invalid QVariant.
        QVariant result = m.returnType() == QMetaType::Void
                              ? QVariant()
                              : QVariant(QMetaType(m.returnType()), nullptr);
        QGenericReturnArgument ret = m.returnType() == QMetaType::Void
                                         ? QGenericReturnArgument()
                                         : QGenericReturnArgument(m.typeName(), result.data());
        QGenericArgument g[3];
        // QGenericArgument keeps bare pointers into `converted`. This loop therefore runs after
        // the vector is complete, as a push_back could move the elements, and the vector has to
        // live until invoke returns.
        for (size_t k = 0; k < converted.size(); ++k)
            g[k] = QGenericArgument(converted[k].typeName(), converted[k].constData());
        // The direct connection runs the method before invoke returns, which the pointers to local
        // arguments and the result storage depend on.
        if (!m.invoke(c, Qt::DirectConnection, ret, g[0], g[1], g[2])) throw NoMember(c, method);
        return result;
    }
    throw NoMember(c, method);
}

void gs_LoadSmartControls(QWidget* form) {
    try {
        gs_LoadLanguageStrings(form);
        cls_VIDevice& d = Device();
        d.CFail = false;
        // The search covers nested children too, so controls inside frames or tabs of the form are
        // loaded as well.
        for (QObject* c : form->findChildren<QObject*>()) {
            if (!IsBoundName(c->objectName())) continue;
            // A new description (another device) describes the register again.
            if (RegisterLink* link = LinkOf(c, false))
                link->Register().Redefine(
                    DefinitionOf(S(Get(c, "DeviceTag").toString()),
                                 ToRegisterKind(Get(c, "RegisterType").toInt())));
            else
                LinkOf(c, true);
            // The type is stored before the control is asked whether it supports it, and likewise
            // the version, so the answers belong to this device. A control that refuses either is
            // skipped before its register settings are loaded, and ControlSupported keeps it out
            // of groups and reads from then on.
            Set(c, "DeviceType", Q(d.DeviceType()));
            if (Get(c, "DeviceTypeNotSupported").toBool()) continue;
            Set(c, "DeviceVersion", Q(d.DeviceVersion()));
            if (Get(c, "DeviceVerNotSupported").toBool()) continue;
            LoadControl(c, Kind(c), d);
        }
    } catch (const GdxError& e) {
        std::string description = e.what();
        // The error is reported here and then thrown again, so the caller still learns that the
        // controls after the failing one were not loaded.
        gs_ReportError(e.Number(), description, kObject, "gs_LoadSmartControls", true);
        throw;
    }
}

// Fills the caller's group and also returns a copy of it. With controls A, B (unsupported) and C
// and a supported tag T, the items are 1 = A, 2 = C, 3 = T: ItemControlIndex holds 0 and 2 for the
// first two, ItemTagIndex holds 0 for the third, ControlItemCount is 2 and ItemCount is 3.
SmartControlGroup gft_CreateSmartControlGroup(const ControlList& controls,
                                              const std::vector<MultiControlTag>& tags,
                                              SmartControlGroup& g) {
    Ctx().gl_LastError = 0;
    g.ItemCount = 0;
    const size_t n = controls.size() + tags.size();
    // One slot more than the largest possible number of items, because slot 0 stays unused.
    g.Identifiers.assign(n + 1, {});
    g.RegisterTypes.assign(n + 1, 0);
    g.ItemControlIndex.assign(n + 1, 0);
    g.ItemTagIndex.assign(n + 1, 0);
    g.Controls = controls;
    g.MultiTags = tags;
    for (size_t i = 0; i < controls.size(); ++i) {
        QObject* c = controls[i];
        if (!ControlSupported(c)) continue;
        ++g.ItemCount;
        const BoundRegister& r = Reg(c);
        g.Identifiers[size_t(g.ItemCount)] = r.Tag();
        g.RegisterTypes[size_t(g.ItemCount)] = KindCode(r.Kind());
        g.ItemControlIndex[size_t(g.ItemCount)] = std::int16_t(i);
    }
    // The dividing line that gs_UpdateSmartControls relies on: items up to here are controls,
    // later ones are tags. It has to be taken between the two loops.
    g.ControlItemCount = g.ItemCount;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (!tags[i].Supported()) continue;
        ++g.ItemCount;
        g.Identifiers[size_t(g.ItemCount)] = tags[i].DeviceTag;
        g.RegisterTypes[size_t(g.ItemCount)] = tags[i].RegisterType;
        g.ItemTagIndex[size_t(g.ItemCount)] = std::int16_t(i);
    }
    // With nothing to watch the device is not asked, and gl_LastError stays 0, so this does not
    // count as a failure.
    if (g.ItemCount == 0) return g;
    const std::int32_t r = CreateAtDevice(g);
    if (r != 0) {
        ReportCreateFailed(r);
        // Set after the report, so it holds this number on return whatever the reporting did.
        Ctx().gl_LastError = r;
        return g;
    }
    GroupCreated(g);
    return g;
}

// Makes the group anew at the device with the item arrays it already has; controls and tags are
// not gathered again. A GdxError ends in a report and is not passed on to the caller.
void gs_RecreateSmartControlGroup(SmartControlGroup& g) {
    std::int32_t r = 0;
    try {
        if (g.Created && !g.Destroyed) Device().s_DestroyGroup(g.GroupName, g.CancelID);
        // Cleared before the new attempt, so if that fails gs_ApplyCallback turns callbacks for
        // this group away.
        g.Created = false;
        r = CreateAtDevice(g);
        if (r != 0) {
            ReportCreateFailed(r);
            return;
        }
        GroupCreated(g);
    } catch (const GdxError&) {
        ReportCreateFailed(r);
    }
}

// Brings one report of the device to the group's controls. `items` holds the group's numbers from
// 1, while the arrays themselves are read from 0. The qualities are changeable because
// gfc_GetQualityText cuts them down in place.
void gs_UpdateSmartControls(const std::vector<hv::Variant>& values, std::int32_t count,
                            const std::vector<std::int32_t>& items,
                            std::vector<std::int32_t>& qualities, SmartControlGroup& g) {
    cls_VIDevice& d = Device();
    d.CFail = false;
    // The shortest array sets the limit: a count of 5 with 3 values handles 3, and a negative
    // count handles none.
    const size_t n =
        std::min({size_t(std::max(count, 0)), values.size(), items.size(), qualities.size()});
    for (size_t i = 0; i < n; ++i) {
        const std::int32_t k = items[i];
        if (k < 1 || k > g.ItemCount) continue;  // not an item of this group
        const bool bad = gfb_IsBadQuality(qualities[i]);
        const QVariant v = ToQVariant(values[i]);
        if (k <= g.ControlItemCount) {
            QObject* c = g.Controls.at(size_t(g.ItemControlIndex[size_t(k)]));
            if (!bad) {
                ShowFailed(c, false);
                BoundRegister& r = Reg(c);
                // A report read before a store landed leaves the control as it is, and so does
                // a later one of the value it has while the user changes it (a read asked for
                // shows the device's value over the change).
                const bool stale = r.ReportPredatesStore(v);
                // (A change that is no number, as a date entry keeps its text after its store,
                // takes the report.)
                bool number = false;
                r.ModifiedValue().toDouble(&number);
                // Suppose the device value is 10 and the user has typed 12. Another report of 10
                // leaves the 12 standing; a report of 11 is news and replaces it. Before the
                // group's first report DataReceived is false, so that one is shown in either case.
                const bool keepsEdit =
                    g.DataReceived && r.Modified() && number &&
                    !BoundRegister::SameValue(r.ModifiedValue(), r.DeviceValue()) &&
                    BoundRegister::SameValue(v, r.DeviceValue());
                // An image on a holding register takes no value from reports, though its failure
                // mark has been cleared above.
                if (!(Kind(c) == "ctx_img" && r.Kind() == RegisterKind::Holding) && !stale &&
                    !keepsEdit)
                    ShowValue(c, v, qualities[i]);
            } else {
                // One bad item marks the whole device as failed, and good items later in the same
                // report do not take the mark back.
                d.CFail = true;
                // Fetched before ShowFailure is called because it also reduces the quality in
                // place: a quality of 27 reaches ShowFailure as 24.
                const QString text = Q(gfc_GetQualityText(qualities[i]));
                ShowFailure(c, text, qualities[i]);
            }
            continue;
        }
        MultiControlTag& t = g.MultiTags.at(size_t(g.ItemTagIndex[size_t(k)]));
        const bool firstReport = !t.Received;
        t.Received = true;
        if (!bad) {
            t.CFail = false;
            // The controls compare and show the value as they take it.
            const QVariant shown = t.Shown ? QVariant(t.ShownValue(v.toDouble())) : v;
            // A report read before the record's store landed: the stored value stands.
            QVariant stored;
            bool stale = false;
            // A report of the value the record's controls already hold brings nothing new: the
            // user's pick since (one of them modified) stands. Shown to any one control, it
            // would reach the others through the page's choice handlers and undo the pick.
            bool picked = false, unchanged = true;
            // One stale control makes the whole record stale, one modified control counts as a
            // pick, but all supported controls have to hold the reported value for it to be
            // unchanged. If they hold 2 and the user picks 3, a report of 2 leaves the pick and a
            // report of 4 replaces it.
            for (QObject* c : t.Controls)
                if (ControlSupported(c)) {
                    BoundRegister& r = Reg(c);
                    if (r.ReportPredatesStore(shown)) {
                        stale = true;
                        stored = r.DeviceValue();
                    }
                    picked = picked || r.Modified();
                    unchanged = unchanged && BoundRegister::SameValue(shown, r.DeviceValue());
                }
            // (The first report since the group was made is a read asked for: it shows.)
            const bool keepsPick = !firstReport && picked && unchanged;
            // (A stored value shown otherwise than it stands leaves the record as it was.)
            if (!stale)
                t.DeviceValue = v.toDouble();
            else if (!t.Shown)
                t.DeviceValue = stored.toDouble();
            for (QObject* c : t.Controls)
                if (ControlSupported(c)) {
                    // The failure mark goes even when the value is held back, since the good
                    // quality shows that the register can be read again.
                    ShowFailed(c, false);
                    if (!stale && !keepsPick) ShowValue(c, shown, qualities[i]);
                }
            // State controls follow the record's failure and waiting marks but are not given its
            // value.
            for (QObject* c : t.StateControls)
                if (ControlSupported(c)) ShowFailed(c, false);
        } else {
            d.CFail = true;
            t.CFail = true;
            t.MsgCfail = gfc_GetQualityText(qualities[i]);
            ForTagControls(t, [&](QObject* c) {
                if (!ControlSupported(c)) return;
                ShowFailure(c, Q(t.MsgCfail), qualities[i]);
            });
        }
    }
    // From here on, reports respect the user's changes. Waiting and no-data marks are removed from
    // the group's supported controls and tags, including those that this report did not mention.
    g.DataReceived = true;
    for (QObject* c : g.Controls)
        if (ControlSupported(c)) {
            ShowWaiting(c, false);
            ShowNoData(c, false);
        }
    for (const MultiControlTag& t : g.MultiTags)
        if (t.Supported())
            ForTagControls(t, [&](QObject* c) {
                ShowWaiting(c, false);
                ShowNoData(c, false);
            });
}

// Returns false, changing nothing, when the group does not exist at the device or the callback
// belongs to another group.
bool gs_ApplyCallback(SmartControlGroup& g, const hv::Variant& values, std::int32_t groupId,
                      std::int32_t count, const hv::Variant& items, const hv::Variant& qualities) {
    if (!g.Created || groupId != g.GroupID) return false;
    // A separate list, because the update overwrites qualities with their reduced form.
    std::vector<std::int32_t> q = Longs(qualities);
    gs_UpdateSmartControls(ArrayElements(*values.Get()), count, Longs(items), q, g);
    return true;
}

// Reads registers directly instead of waiting for a report. Values of `controls` are shown at
// once; values of `tags` are only stored in the tags, for the caller to show. The `linked`
// controls have no register read for them and share just the waiting and failure marks and the
// read-only state.
void gs_ReadSmartControls(const ControlList& controls, const ControlList& linked,
                          std::vector<MultiControlTag>& tags) {
    cls_VIDevice& d = Device();
    // Both lists start with an unused entry, as the request counts from 1; the values that come
    // back count from 0.
    std::vector<std::string> ids{""};
    std::vector<std::int32_t> kinds{0};
    ControlList collected, valueControls;
    std::vector<MultiControlTag*> valueTags;
    for (QObject* c : controls)
        if (ControlSupported(c)) {
            const BoundRegister& r = Reg(c);
            ids.push_back(r.Tag());
            kinds.push_back(KindCode(r.Kind()));
            collected.push_back(c);
            valueControls.push_back(c);
        }
    for (MultiControlTag& t : tags)
        if (t.Supported()) {
            ids.push_back(t.DeviceTag);
            kinds.push_back(t.RegisterType);
            valueTags.push_back(&t);
        }
    for (QObject* c : linked)
        if (ControlSupported(c)) collected.push_back(c);
    for (QObject* c : collected) ShowWaiting(c, true);
    std::vector<hv::Variant> values;
    const size_t j = ids.size() - 1;
    if (j > 0) values = d.fva_ReadSmartControlValues(ids, std::int16_t(j), kinds);
    for (QObject* c : collected) ShowWaiting(c, false);
    // After a failed read the controls keep their old values under the failure mark, and the tags
    // are not touched.
    if (d.CFail) {
        for (QObject* c : collected) ShowFailed(c, true);
        return;
    }
    for (QObject* c : collected) {
        ShowFailed(c, false);
        Set(c, "ReadOnly", d.DeviceReadOnly);
    }
    // A read that answered fewer values than asked leaves the rest without data.
    size_t k = 0;
    // Each call uses up one answer, so the two loops below have to call it exactly once per
    // register and in the order in which the registers were collected: controls first, then tags.
    // With 3 asked and 2 answered, the third call gives null.
    const auto next = [&]() -> const hv::Variant* {
        return k < values.size() ? &values[k++] : (++k, nullptr);
    };
    for (QObject* c : valueControls) {
        const hv::Variant* v = next();
        if (!v || IsNoData(d, *v, Reg(c).Tag(), KindCode(Reg(c).Kind()))) {
            ShowNoData(c, true);
            continue;
        }
        ShowNoData(c, false);
        // While DeviceState is false, the value of a text box with entry type 1 is taken as text
        // and turned into a number by Val; otherwise it is converted by its own type.
        if (!d.DeviceState() && c->objectName().startsWith("ctx_txt") &&
            Get(c, "EntryType").toInt() == 1)
            ShowValue(c, hv::forms::Val(v->ToString()));
        else
            ShowValue(c, ToQVariant(*v));
    }
    for (MultiControlTag* t : valueTags) {
        const hv::Variant* v = next();
        // Without data the tag is marked and keeps its previous DeviceValue, so the mark has to be
        // tested before the value is used.
        if (!v || IsNoData(d, *v, t->DeviceTag, t->RegisterType)) {
            t->DataNotAvailable = true;
            continue;
        }
        t->DataNotAvailable = false;
        t->DeviceValue = d.DeviceState() ? v->ToDouble() : hv::forms::Val(v->ToString());
    }
}

// Letter case is ignored: "Drive.Speed" is found where "drive.speed" is listed.
bool fb_TagIsAlreadyInArray(const std::vector<std::string>& identifiers, const std::string& tag) {
    const QString wanted = Q(tag).toLower();
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [&](const std::string& s) { return Q(s).toLower() == wanted; });
}

std::string gfc_GetQualityText(std::int32_t& quality) {
    // Keeps the quality and substatus bits of an OPC quality and drops the two limit bits and
    // anything above the low byte: 27 becomes 24, the communication failure. The caller's variable
    // is changed as well.
    quality &= 252;
    static const std::pair<std::int32_t, const char*> keys[] = {
        {0, "APPID_MSG_OPC_QUALITY_BAD"},
        {4, "APPID_MSG_OPC_QUALITY_CONFIG_ERROR"},
        {8, "APPID_MSG_OPC_QUALITY_NOT_CONNECTED"},
        {12, "APPID_MSG_OPC_QUALITY_DEVICE_FAILURE"},
        {16, "APPID_MSG_OPC_QUALITY_SENSOR_FAILURE"},
        {20, "APPID_MSG_OPC_QUALITY_LAST_KNOWN"},
        {24, "APPID_MSG_OPC_QUALITY_COMM_FAILURE"},
        {28, "APPID_MSG_OPC_QUALITY_OUT_OF_SERVICE"},
        {32, "APPID_MSG_OPC_QUALITY_INVALID_VALUE"},
        {36, "APPID_MSG_OPC_QUALITY_LAST_KNOWN_BEFORE_SENSOR_FAILURE"},
        {64, "APPID_MSG_OPC_QUALITY_UNCERTAIN"},
        {68, "APPID_MSG_OPC_QUALITY_LAST_USABLE"},
        {80, "APPID_MSG_OPC_QUALITY_SENSOR_CAL"},
        {84, "APPID_MSG_OPC_QUALITY_EGU_EXCEEDED"},
        {88, "APPID_MSG_OPC_QUALITY_SUB_NORMAL"},
    };
    for (const auto& [q, key] : keys)
        if (q == quality) return AppText("APPID_OPCQUAL_CFAILMSG") + AppText(key);
    // A code outside the table, such as the good quality 192, has no text.
    return {};
}

}  // namespace gdx::binding
