// The version that each of our programs and modules carries in an ELF note, so that it can be
// read from the file without loading it (GetFileVersionInfoA). The build adds one note per
// binary (cmake/holvista.cmake, target properties HV_VERSION and HV_DESCRIPTION).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hv::version_note {

inline constexpr const char* kSection = ".note.hv.version";
inline constexpr std::uint32_t kType = 0x4856;  // "HV"

struct Desc {
    std::uint32_t major, minor, build, revision;
    char description[128];
    char originalName[64];
    char internalName[64];
    char product[64];
    char company[64];
    char copyright[64];
    char comments[128];
};

struct Note {
    std::uint32_t namesz, descsz, type;
    char name[4];  // "HV" and its null (namesz 3), padded to 4
    Desc desc;
};

// The index-th number of "a.b.c.d" (missing parts are 0).
constexpr std::uint32_t Part(const char* v, int index) {
    for (int i = 0; i < index; ++i) {
        while (*v && *v != '.') ++v;
        if (!*v) return 0;
        ++v;
    }
    std::uint32_t n = 0;
    while (*v >= '0' && *v <= '9') n = n * 10 + std::uint32_t(*v++ - '0');
    return n;
}

}  // namespace hv::version_note

#define HV_VERSION_NOTE(version, description, originalName, internalName)                         \
    __attribute__((section(".note.hv.version"), used,                                             \
                   aligned(4))) static const ::hv::version_note::Note hv_version_note_ = {        \
        3,                                                                                        \
        sizeof(::hv::version_note::Desc),                                                         \
        ::hv::version_note::kType,                                                                \
        {'H', 'V', 0, 0},                                                                         \
        {::hv::version_note::Part(version, 0), ::hv::version_note::Part(version, 1),              \
         ::hv::version_note::Part(version, 2), ::hv::version_note::Part(version, 3), description, \
         originalName, internalName, "Holvista", "Orvik", "", ""}}
