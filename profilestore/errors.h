// Result codes of the INI document library, as its type library's enumerations give them.
#pragma once

#include "platform/win/types.h"

// LINI_GENERAL_ERRORS
inline constexpr HRESULT E_LINI_OUT_OF_MEMORY = hr_(0x80040000);
inline constexpr HRESULT E_LINI_INTERNAL_ERROR = hr_(0x80040001);
inline constexpr HRESULT E_LINI_INDEX_OUT_OF_RANGE = hr_(0x80040002);
inline constexpr HRESULT E_LINI_FILE_ERROR = hr_(0x80040003);
inline constexpr HRESULT E_LINI_INVALID_ENTRY = hr_(0x80040004);
// LINI_DOCUMENT_ERRORS
inline constexpr HRESULT E_LINI_ADD_TAG_FAILED = hr_(0x80040100);
inline constexpr HRESULT E_LINI_REMOVE_TAG_FAILED = hr_(0x80040101);
inline constexpr HRESULT E_LINI_TAG_NOT_FOUND = hr_(0x80040102);
inline constexpr HRESULT E_LINI_PARSE_ERROR = hr_(0x80040103);
// LINI_TAG_ERRORS
inline constexpr HRESULT E_LINI_ADD_ITEM_FAILED = hr_(0x80040200);
inline constexpr HRESULT E_LINI_REMOVE_ITEM_FAILED = hr_(0x80040201);
inline constexpr HRESULT E_LINI_ITEM_CREATION_FAILED = hr_(0x80040202);
inline constexpr HRESULT E_LINI_ITEM_NOT_FOUND = hr_(0x80040203);

namespace hv::profilestore {
inline constexpr LONG kMaxTags = 250;    // per document
inline constexpr LONG kMaxItems = 2000;  // per tag
// File names are converted to the ANSI code page and may take this many bytes.
inline constexpr size_t kMaxFileNameBytes = 299;
}  // namespace hv::profilestore
