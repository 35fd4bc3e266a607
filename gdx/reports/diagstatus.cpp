/*
 * Turns status register values into message texts, counts and summaries. s_PrepareStatusTags must
 * run first; s_StartStatusRead then creates the read group, and fb_HandleCallback passes each
 * answer to the decoder of its group. If set error or warning bits have detail registers, a second
 * group is created and m_dataReady stays false until its values are decoded too. Values are
 * matched by position: category k in the first group, errors followed by warnings in the second.
 */
#include "gdx/reports/diagstatus.h"

#include <cctype>
#include <cmath>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/reports/formsupport.h"

namespace gdx {

namespace {
const char* const kOneIndication = "APPID_FRMDIAGNOSTICS_LSTITEM_INDICATION";
const char* const kIndications = "APPID_FRMDIAGNOSTICS_LSTITEM_INDICATIONS";
}  // namespace

// The index is the category number used throughout: 1 and 2 are the kinds with detail registers, 6
// and 7 the analog outputs. The window's node table follows the same order, so rows cannot be
// moved in one place alone.
const std::array<DiagCategory, kDiagCategories> kDiagCategoryTable = {{
    {"Status-DeviceStatus", kOneIndication, kIndications},
    {"Status-DeviceError", "APPID_FRMDIAGNOSTICS_LSTITEM_ERROR",
     "APPID_FRMDIAGNOSTICS_LSTITEM_ERRORS"},
    {"Status-DeviceWarning", "APPID_FRMDIAGNOSTICS_LSTITEM_WARNING",
     "APPID_FRMDIAGNOSTICS_LSTITEM_WARNINGS"},
    {"Standard-MeasStatus", kOneIndication, kIndications},
    {"Standard-InterfaceStatus", kOneIndication, kIndications},
    {"VolumeInfoArea-CalcStatus", kOneIndication, kIndications},
    {"AOutInfo-StatusAout0", kOneIndication, kIndications},
    {"AOutInfo-StatusAout1", kOneIndication, kIndications},
}};

namespace {

cls_VIDevice& ActiveDevice() {
    const auto& d = o_ActiveDevice();
    if (!d) throw GdxError(91, "Object variable or With block variable not set");
    return *d;
}

// Going through 64 bits keeps bit 31: 2147483648.0 does not fit a signed 32-bit integer, but
// narrowing the 64-bit value keeps its low 32 bits and gives a word with just the top bit set.
std::int32_t ToLong(double v) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(std::nearbyint(v)));
}

// The bit index of an entry value; CheckBit refuses one outside 0 to 31.
std::int16_t BitIndex(const std::string& value) {
    try {
        return static_cast<std::int16_t>(std::stoi(value));
    } catch (const std::exception&) {
        throw GdxError(13, "Type mismatch");
    }
}

void PrepareRecord(cls_VIDevice& dev, binding::MultiControlTag& r) {
    r.DeviceTypeNotSupported = false;
    r.DeviceVerNotSupported = false;
    r.DeviceTagNotFound = dev.fb_GetDeviceTagStatus(r.DeviceTag, 1);
    r.RegisterType = 1;
}

}  // namespace

// A word of 5 has bits 0 and 2 set: with entries A at 0, B at 1 and C at 2 the result is A and C.
// The list is cleared first, so a failed lookup leaves it empty.
std::int32_t gfl_SetBitEntries(cls_VIDevice& dev, const std::string& tag, std::int32_t word,
                               std::vector<std::string>& set) {
    set.clear();
    std::vector<std::string> names, bits;
    if (const std::int32_t rc = dev.fl_GetBitFieldEntries(1, tag, names, bits); rc != 0) return rc;
    for (size_t e = 0; e < names.size() && e < bits.size(); ++e) {
        if (gfc_Lower(names[e]) == "reserved") continue;
        if (dev.fb_CheckBit(word, BitIndex(bits[e]))) set.push_back(names[e]);
    }
    return 0;
}

std::string DiagnosticStatus::DeviceText(const std::string& key, std::int32_t kind) const {
    return gfc_DeviceText(ActiveDevice(), key, kind);
}

void DiagnosticStatus::s_PrepareStatusTags(cls_VIDevice& dev) {
    for (int k = 0; k < kDiagCategories; ++k) {
        auto& r = m_statusTags[size_t(k)];
        r = {};
        r.DeviceTag = kDiagCategoryTable[size_t(k)].Tag;
        PrepareRecord(dev, r);
    }
    // Marking the record not found drops the category everywhere at once, since the tree, the
    // summary and the decoding all ask Supported.
    if (!dev.AOut1Available()) m_statusTags[6].DeviceTagNotFound = true;
    if (!dev.AOut2Available()) m_statusTags[7].DeviceTagNotFound = true;
    m_diagGroup = {};
    m_diagGroup.GroupName = "Diagnostics";
    m_diagGroup.TransID = m_diagGroup.CancelID = m_diagGroup.GroupID = kDiagGroupId;
    m_diagErrGroup = {};
    m_diagErrGroup.GroupName = "DIAGERR";
    m_diagErrGroup.TransID = m_diagErrGroup.CancelID = m_diagErrGroup.GroupID = kDiagErrGroupId;
    m_dataReady = m_readDetails = false;
}

bool DiagnosticStatus::s_StartStatusRead() {
    // All eight records are passed, supported or not, so that entry k of MultiTags is category k
    // when s_DecodeStatus reads it back.
    const std::vector<binding::MultiControlTag> tags(m_statusTags.begin(), m_statusTags.end());
    m_diagGroup = binding::gft_CreateSmartControlGroup({}, tags, m_diagGroup);
    return m_diagGroup.Created;
}

bool DiagnosticStatus::fb_HandleCallback(const hv::Variant& values, std::int32_t groupId,
                                         std::int32_t count, const hv::Variant& items,
                                         const hv::Variant& qualities) {
    if (groupId == kDiagGroupId) {
        if (!binding::gs_ApplyCallback(m_diagGroup, values, groupId, count, items, qualities))
            return false;
        s_DecodeStatus();
        return true;
    }
    if (groupId == kDiagErrGroupId) {
        if (!binding::gs_ApplyCallback(m_diagErrGroup, values, groupId, count, items, qualities))
            return false;
        s_DecodeDetails();
        return true;
    }
    return false;
}

void DiagnosticStatus::s_DecodeStatus() {
    for (int k = 0; k < kDiagCategories; ++k) {
        auto& r = m_statusTags[size_t(k)];
        if (!r.Supported()) continue;
        const auto& g = m_diagGroup.MultiTags[size_t(k)];
        r.CFail = g.CFail;
        // After a failed read the last good value stays in the record, and the CFail flag keeps it
        // from being decoded.
        if (!r.CFail) r.DeviceValue = g.DeviceValue;
    }
    m_summaries.fill({});
    m_counts.fill(0);
    for (int k = 0; k < kDiagCategories; ++k) {
        if (!m_statusTags[size_t(k)].Supported()) continue;
        // A failing entry lookup has been shown; this update stops here.
        if (!fb_DecodeCategory(k)) return;
        m_counts[size_t(k)] = std::int16_t(m_msgs[size_t(k)].size());
    }
    cls_VIDevice& dev = ActiveDevice();
    m_readDetails = false;
    for (auto* tags : {&m_errorDetailTags, &m_warningDetailTags})
        for (auto& t : *tags) {
            PrepareRecord(dev, t);
            if (!t.DeviceTagNotFound) m_readDetails = true;
        }
    // With details to read, completeness is withdrawn until s_DecodeDetails has run, so messages
    // do not appear ahead of their detail lines.
    if (m_readDetails) {
        m_dataReady = false;
        s_CreateDetailGroup();
    } else {
        m_dataReady = true;
    }
}

bool DiagnosticStatus::fb_DecodeCategory(int k) {
    const auto& r = m_statusTags[size_t(k)];
    auto& msgs = m_msgs[size_t(k)];
    std::vector<binding::MultiControlTag>* details = k == 1   ? &m_errorDetailTags
                                                     : k == 2 ? &m_warningDetailTags
                                                              : nullptr;
    if (r.CFail) {
        msgs = {kDiagCFail};
        if (details) details->clear();
        // The failed kind's detail lines no longer belong to its messages.
        if (k == 1) m_errorDetails.clear();
        if (k == 2) m_warningDetails.clear();
        return true;
    }
    cls_VIDevice& dev = ActiveDevice();
    std::vector<std::string> found;
    std::vector<binding::MultiControlTag> records;
    // The analog output categories are taken as bit fields without asking for the type. For the
    // others, a register that is not a bit field yields no messages and a count of 0.
    if (k >= 6 || dev.fc_GetRegisterType(r.DeviceTag, 1) == "Bitfield") {
        std::vector<std::string> set;
        if (gfl_SetBitEntries(dev, r.DeviceTag, ToLong(r.DeviceValue), set) != 0) {
            ShowPlainBox(AppText("APPID_FRMDIAGNOSTICS_BITFLD_ERRMSG"),
                         AppText("APPID_FRMDIAGNOSTICS_ERR_HDR"), BoxIcon::Information);
            return false;
        }
        for (const std::string& name : set) {
            if (details) {
                const std::string prefix = k == 1 ? "DevError-" : "DevWarn-";
                // The record at the same position is reused and only its tag is replaced: an entry
                // Sensor of category 1 becomes DevError-Sensor. Records and messages grow
                // together, so message n belongs to detail record n.
                const size_t n = records.size();
                binding::MultiControlTag t =
                    n < details->size() ? (*details)[n] : binding::MultiControlTag{};
                t.DeviceTag = prefix + name;
                records.push_back(t);
                found.push_back(DeviceText(t.DeviceTag, kCsrRegister));
            } else {
                found.push_back(DeviceText(name, kCsrEntries));
            }
        }
    }
    // Stored only now, so a failed lookup above leaves the earlier messages and records in place.
    msgs = std::move(found);
    if (details) *details = std::move(records);
    const DiagCategory& c = kDiagCategoryTable[size_t(k)];
    m_summaries[size_t(k)] =
        std::to_string(msgs.size()) + " " + AppText(msgs.size() == 1 ? c.OneKey : c.CountKey);
    return true;
}

void DiagnosticStatus::s_CreateDetailGroup() {
    // The registers to read depend on which bits are set, so the group is built anew for each
    // status update with details. The old one has to go first because its name and ids are reused,
    // and its callbacks are switched off before that.
    if (m_diagErrGroup.Created) {
        cls_VIDevice& dev = ActiveDevice();
        dev.s_EnableCallBack(m_diagErrGroup.GroupName, false);
        dev.s_DestroyGroup(m_diagErrGroup.GroupName, m_diagErrGroup.CancelID);
        m_diagErrGroup.Created = false;
    }
    std::vector<binding::MultiControlTag> tags = m_errorDetailTags;
    tags.insert(tags.end(), m_warningDetailTags.begin(), m_warningDetailTags.end());
    m_diagErrGroup = binding::gft_CreateSmartControlGroup({}, tags, m_diagErrGroup);
}

// Every tag gets a list, an empty one if its register is unknown or its lookup fails, so that list
// n still belongs to message n.
std::vector<std::vector<std::string>> DiagnosticStatus::DetailLists(
    const std::vector<binding::MultiControlTag>& tags) {
    cls_VIDevice& dev = ActiveDevice();
    std::vector<std::vector<std::string>> lists;
    for (const auto& t : tags) {
        std::vector<std::string> lines, set;
        if (!t.DeviceTagNotFound &&
            gfl_SetBitEntries(dev, t.DeviceTag, ToLong(t.DeviceValue), set) == 0)
            for (const std::string& name : set)
                lines.push_back(DeviceText(t.DeviceTag, kCsrRegister) + "%" +
                                DeviceText(name, kCsrEntries));
        lists.push_back(std::move(lines));
    }
    return lists;
}

void DiagnosticStatus::s_DecodeDetails() {
    // With two errors and one warning, group entries 0 and 1 go to the errors and entry 2 to the
    // warning. This relies on the order in which s_CreateDetailGroup joined the tags.
    const size_t errors = m_errorDetailTags.size();
    const auto& group = m_diagErrGroup.MultiTags;
    for (size_t j = 0; j < errors && j < group.size(); ++j)
        if (!m_errorDetailTags[j].DeviceTagNotFound)
            m_errorDetailTags[j].DeviceValue = group[j].DeviceValue;
    for (size_t j = 0; j < m_warningDetailTags.size() && errors + j < group.size(); ++j)
        if (!m_warningDetailTags[j].DeviceTagNotFound)
            m_warningDetailTags[j].DeviceValue = group[errors + j].DeviceValue;
    if (!m_errorDetailTags.empty()) m_errorDetails = DetailLists(m_errorDetailTags);
    if (!m_warningDetailTags.empty()) m_warningDetails = DetailLists(m_warningDetailTags);
    m_dataReady = true;
}

// The lists are empty after a failed read, so an index beyond them gives no lines instead of an
// access out of range.
std::vector<std::string> DiagnosticStatus::Details(int k, size_t n) const {
    const auto& lists = k == 1 ? m_errorDetails : m_warningDetails;
    return n < lists.size() ? lists[n] : std::vector<std::string>{};
}

void DiagnosticStatus::s_Stop() {
    const auto& d = o_ActiveDevice();
    // Created is cleared even without an active device, so a second call finds nothing to destroy.
    for (auto* g : {&m_diagGroup, &m_diagErrGroup}) {
        if (g->Created && d) d->s_DestroyGroup(g->GroupName, g->CancelID);
        g->Created = false;
    }
}

}  // namespace gdx
