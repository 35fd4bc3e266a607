// The diagnostics window's status model: which of the eight status registers the active device
// has, a cyclic read group of them, the message texts of their set bits, and for set device
// error and warning bits a second group of detail registers whose set bits give detail lines.
// UI thread only; one instance per open window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "platform/com/comptr.h"

#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;

inline constexpr int kDiagCategories = 8;
inline constexpr std::int32_t kDiagGroupId = 500;
inline constexpr std::int32_t kDiagErrGroupId = 501;
// The marker of a category whose register read with bad quality.
inline constexpr const char* kDiagCFail = "CFail";

struct DiagCategory {
    const char* Tag;
    // What the summary counts: one of them, and more or none.
    const char* OneKey;
    const char* CountKey;
};
extern const std::array<DiagCategory, kDiagCategories> kDiagCategoryTable;

// The names of the entries of a bit-field input register whose bits are set in `word`, in the
// description's order; reserved entries are passed over and their bits not tested. 0 or the
// entry lookup's error; a bit number CheckBit refuses throws GdxError.
std::int32_t gfl_SetBitEntries(cls_VIDevice& dev, const std::string& tag, std::int32_t word,
                               std::vector<std::string>& set);

class DiagnosticStatus {
public:
    // Fills the status records from the active device: not found, or switched off for a
    // missing analog output.
    void s_PrepareStatusTags(cls_VIDevice& dev);
    bool Supported(int k) const { return m_statusTags[size_t(k)].Supported(); }
    // Creates the "Diagnostics" group; false when no category is supported or the creation
    // failed (the binding has reported it).
    bool s_StartStatusRead();
    // One Callback of the device: true when it belonged to one of the two groups.
    bool fb_HandleCallback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                           const hv::Variant& items, const hv::Variant& qualities);
    void s_Stop();

    bool DataReady() const { return m_dataReady; }
    bool ReadDetails() const { return m_readDetails; }
    bool CFail(int k) const { return m_statusTags[size_t(k)].CFail; }
    const std::vector<std::string>& Messages(int k) const { return m_msgs[size_t(k)]; }
    std::int16_t Count(int k) const { return m_counts[size_t(k)]; }
    const std::string& Summary(int k) const { return m_summaries[size_t(k)]; }
    // The detail strings ("register text%entry text") of message n (from 0) of category 1 or 2.
    std::vector<std::string> Details(int k, size_t n) const;
    const std::string& StatusTag(int k) const { return m_statusTags[size_t(k)].DeviceTag; }

private:
    void s_DecodeStatus();
    bool fb_DecodeCategory(int k);
    void s_CreateDetailGroup();
    void s_DecodeDetails();
    std::vector<std::vector<std::string>> DetailLists(const std::vector<binding::MultiControlTag>&);
    std::string DeviceText(const std::string& key, std::int32_t kind) const;

    std::array<binding::MultiControlTag, kDiagCategories> m_statusTags;
    binding::SmartControlGroup m_diagGroup, m_diagErrGroup;
    std::vector<binding::MultiControlTag> m_errorDetailTags, m_warningDetailTags;
    std::array<std::vector<std::string>, kDiagCategories> m_msgs;
    std::array<std::int16_t, kDiagCategories> m_counts{};
    std::array<std::string, kDiagCategories> m_summaries;
    std::vector<std::vector<std::string>> m_errorDetails, m_warningDetails;
    bool m_readDetails = false;
    bool m_dataReady = false;
};

}  // namespace gdx

#pragma GCC visibility pop
