// The language-string library of gdx over the suite's .csr resource files: files opened by
// full path give a handle, texts are read by key name. UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace gdx::textresui {

// The language code of the language files laid over every file opened after this call ("DEU");
// empty: the main files alone.
void SetLanguage(const std::string& extension);
// 0 when the file cannot be opened.
std::int32_t OpenResourceFile(const std::string& path);
// The text of the key in UTF-8; empty for a missing key or an unknown handle.
std::string GetString(std::int32_t handle, const std::string& key);
void CloseResourceFile(std::int32_t handle);

}  // namespace gdx::textresui
