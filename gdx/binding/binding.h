// gdx's binding of a configuration page's controls to the registers of the active device.
//
// A bound control is any QObject whose objectName begins with "ctx_" and a three-letter kind
// ("ctx_txt" text box, "ctx_cbo" combo box, "ctx_lst" list box, "ctx_chk" check box, "ctx_opt"
// option button, "ctx_lbl" label, "ctx_sld" slider, "ctx_upd" up-down, "ctx_img" image). The
// binding reaches controls only through the meta-object system, by property and method name,
// so it works with every widgetpack control. A member that a control lacks is error 438.
//
// A page, in this order:
//   1. sets o_ActiveDevice and calls gs_LoadSmartControls(form) in its load;
//   2. on line: fills GroupName, TransID, CancelID and GroupID of one SmartControlGroup per tab
//      and calls gft_CreateSmartControlGroup; off line: gs_ReadSmartControls;
//   3. connects the device's Callback to gs_ApplyCallback (or gs_UpdateSmartControls) for its
//      groups, which shows live values and bad qualities;
//   4. on Store calls gfla_StoreSmartControls, which writes the modified supported controls
//      and marks the failed items;
//   5. removes its created groups with s_DestroyGroup(GroupName, CancelID) when it unloads.
// Control lists are 0-based here; item numbers of a group (the client handles at the device)
// run from 1 to ItemCount. UI thread only; the records are the page's, the controls too.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"

namespace gdx::binding {

using ControlList = std::vector<QObject*>;

// One register tag shown by several controls: the check boxes of a bit field's bits or the
// option buttons of an enumeration's values. The page fills DeviceTag, RegisterType, the
// control lists and the support fields; the binding the rest.
struct MultiControlTag {
    bool CFail = false;
    bool ReadOnly = false;
    bool Modified = false;
    double DeviceValue = 0;
    double OutputValue = 0;
    bool DataNotAvailable = false;
    std::string DeviceTag;
    bool DeviceTagNotFound = false;
    std::int32_t RegisterType = 0;  // 0 holding, 1 input
    bool DeviceTypeNotSupported = false;
    bool DeviceVerNotSupported = false;
    ControlList Controls;
    // Controls that take the tag's failure and waiting state but not its value.
    ControlList StateControls;
    // How Controls show the tag's value where they take it otherwise than it stands (an item
    // number shown as that item's bit in a list); empty: as it stands.
    std::function<double(double)> Shown;
    std::string MsgCfail;
    // A value or a failure of the tag's own item came since its group was made: a group's
    // report may carry only some of its items.
    bool Received = false;

    bool Supported() const {
        return !DeviceTagNotFound && !DeviceTypeNotSupported && !DeviceVerNotSupported;
    }
    // The value v of the tag as its Controls show it.
    double ShownValue(double v) const { return Shown ? Shown(v) : v; }
};

// One cyclic read group of a page. The page fills GroupName, TransID, CancelID and GroupID.
struct SmartControlGroup {
    bool Created = false;
    std::string GroupName;
    ControlList Controls;
    std::vector<MultiControlTag> MultiTags;
    // Indexed by item number 1..ItemCount (element 0 unused), as the device object takes them.
    std::vector<std::string> Identifiers;
    std::vector<std::int32_t> RegisterTypes;
    std::int16_t ItemCount = 0;
    std::int16_t ControlItemCount = 0;
    std::int32_t TransID = 0;
    std::int32_t CancelID = 0;
    std::int32_t GroupID = 0;
    bool DataReceived = false;
    // The group is known to be gone at the client: a re-create skips the removal.
    bool Destroyed = false;
    // By item number: the index in Controls (items 1..ControlItemCount) or in MultiTags
    // (the items after them).
    std::vector<std::int16_t> ItemControlIndex;
    std::vector<std::int16_t> ItemTagIndex;
};

// ---- page load ----

// Prepares every bound control of the form from the active device's description: support,
// read-only state, units, limits, entry lists and texts. A failing control call is logged
// silently and thrown on as GdxError; the controls after it stay as they were.
void gs_LoadSmartControls(QWidget* form);

// ---- read groups and live updates ----

SmartControlGroup gft_CreateSmartControlGroup(const ControlList& controls,
                                              const std::vector<MultiControlTag>& tags,
                                              SmartControlGroup& group);
void gs_RecreateSmartControlGroup(SmartControlGroup& group);
// One value report of the group (arrays 0-based, count elements). Qualities come back masked.
void gs_UpdateSmartControls(const std::vector<hv::Variant>& values, std::int32_t count,
                            const std::vector<std::int32_t>& items,
                            std::vector<std::int32_t>& qualities, SmartControlGroup& group);
// The device's Callback for one of the page's groups: applied when its group id matches.
bool gs_ApplyCallback(SmartControlGroup& group, const hv::Variant& values, std::int32_t groupId,
                      std::int32_t count, const hv::Variant& items, const hv::Variant& qualities);
// One synchronous read of the supported controls and tags; linked controls (those showing a
// tag) take the waiting, failure and read-only state only.
void gs_ReadSmartControls(const ControlList& controls, const ControlList& linked,
                          std::vector<MultiControlTag>& tags);
bool fb_TagIsAlreadyInArray(const std::vector<std::string>& identifiers, const std::string& tag);
// The failure text of a bad quality (masked in place); "" for a good or unknown one.
std::string gfc_GetQualityText(std::int32_t& quality);

// ---- store and page state ----

// Writes the modified, writable, supported holding-register controls and tags (each tag once,
// the first control's value). Returns one code per written item, 0 for success; on line the
// failed items are marked on their controls. A store that fails as a whole fails every item.
std::vector<std::int32_t> gfla_StoreSmartControls(const ControlList& controls,
                                                  const ControlList& linked,
                                                  std::vector<MultiControlTag>& tags);
// What gfla_StoreSmartControls would write of these lists, a line each as the user knows the
// entry: its name and its value in the user's unit and decimal sign (a record of check boxes
// or option buttons by the boxes changed). Nothing when the store would write nothing.
std::vector<std::string> gfca_PendingStoreLines(const ControlList& controls,
                                                std::vector<MultiControlTag>& tags);
// While it lives (a page's Store), the entries that the stores left out because their controls
// refused them are gathered, and told in one message, each with its reason, when it ends.
class RefusalNotice {
public:
    RefusalNotice();
    ~RefusalNotice();
    RefusalNotice(const RefusalNotice&) = delete;
    RefusalNotice& operator=(const RefusalNotice&) = delete;
    void Add(QObject* control);
    bool Empty() const { return m_refused.empty(); }

private:
    RefusalNotice* m_outer;
    std::vector<QPointer<QObject>> m_refused;
};

// A window's Store from the press to its end: the refused entries told once (RefusalNotice),
// and a Store that asked nothing of any device, refused nothing, said nothing (in a box, a
// window of its own or the information window) and left no edit unstored tells the
// information window that nothing was changed and so nothing stored; without that, a Store of
// an unchanged page looks as if it did not work.
class StoreNotice {
public:
    StoreNotice();
    ~StoreNotice();
    StoreNotice(const StoreNotice&) = delete;
    StoreNotice& operator=(const StoreNotice&) = delete;
    // Set before the end when the window still holds an edit: the store left it unstored.
    void EditsLeft(bool left) { m_editsLeft = left; }

private:
    RefusalNotice m_refusals;
    std::uint64_t m_writes;
    std::size_t m_boxes, m_lines;
    bool m_editsLeft = false;
    std::unique_ptr<QObject> m_windows;
};

// `heading`, then the entries a check refused, a line each: the name the user knows it by and,
// where its control gives one, the reason.
std::string gfc_RefusedEntryLines(std::string heading, const std::vector<QObject*>& controls);

// The check of a dialog or a wizard's frame before it moves on or stores: the supported entry
// boxes of `controls` (and `also`, entries its own rules refuse) that hold a refused value are
// named in one box under `title`, each with its reason. True when there was none.
bool gfb_EntriesAccepted(const ControlList& controls, const std::string& title,
                         std::vector<QObject*> also = {});

// Whether any item of a store's result failed: what was edited is then still unstored.
inline bool StoreFailed(const std::vector<std::int32_t>& codes) {
    return std::any_of(codes.begin(), codes.end(), [](std::int32_t c) { return c != 0; });
}
void gs_SetSmartControlsReadOnly(QWidget* form, bool readOnly);
void gs_UpdateUnitLabels(QWidget* form);
// Whether an editable control of the form holds an unsaved change of a holding register.
bool gfb_IsFormDataModified(QWidget* form);
std::vector<std::int32_t> gfla_ReverseArray(const std::vector<std::int32_t>& values);
// The 32-bit image of a float as the active device computes it; 0 without one or on a failure.
std::int32_t gfl_ConvertFloatToDword(float value);

}  // namespace gdx::binding
