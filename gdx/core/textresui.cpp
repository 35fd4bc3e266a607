/*
 * Keeps the opened resource files in one process-wide table from handle to file. Opening adds an
 * entry, GetString reads through it in the Windows code page and converts to UTF-8, and closing
 * destroys the file object.
 */
#include "gdx/core/textresui.h"

#include <map>
#include <memory>

#include "platform/win/codepage.h"
#include "textres/textres.h"

namespace gdx::textresui {
namespace {

struct Table {
    std::int32_t next = 1;
    std::map<std::int32_t, std::unique_ptr<CKVRResources>> files;
};

Table& Files() {
    static Table t;
    return t;
}

}  // namespace

void SetLanguage(const std::string& extension) {
    g_sLocalExt = extension;
}

std::int32_t OpenResourceFile(const std::string& path) {
    auto res = std::make_unique<CKVRResources>();
    if (!res->OpenResources(path.c_str(), TRUE, FALSE)) return 0;
    auto& t = Files();
    // Counts up from 1 and is not reused after a close, so an old handle finds nothing and 0 stays
    // free for failure.
    const std::int32_t h = t.next++;
    t.files.emplace(h, std::move(res));
    return h;
}

std::string GetString(std::int32_t handle, const std::string& key) {
    auto& t = Files();
    const auto it = t.files.find(handle);
    if (it == t.files.end()) return {};
    return hv::AnsiToUtf8(it->second->GetStringErrorCheck(hv::Utf8ToAnsi(key).c_str(), FALSE));
}

void CloseResourceFile(std::int32_t handle) {
    Files().files.erase(handle);
}

}  // namespace gdx::textresui
