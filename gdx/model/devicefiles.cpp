// The session's calls on device files: a key of a configuration or backup file's [INFO]
// section, and a folder packed into a ZIP file, passed to linkhub's Application.
#include <string>

#include "gdx/model/user.h"

namespace gdx {

using model_detail::B;

std::int32_t cls_User::fl_GetDevicePropertyFromCfg(const std::string& c_File,
                                                   const std::string& c_Property,
                                                   std::string& c_Value) {
    c_Value.clear();
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    hv::Bstr value;
    const HRESULT hr =
        app->GetDevicePropertyFromCfg(B(c_File).Get(), B(c_Property).Get(), value.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    c_Value = value.ToString();
    return 0;
}

std::int32_t cls_User::fl_AddFilesToZip(const std::string& c_ZipFile, const std::string& c_Folder,
                                        std::string& c_SmallFiles) {
    c_SmallFiles.clear();
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    hv::Bstr names;
    const HRESULT hr = app->AddFilesToZip(B(c_ZipFile).Get(), B(c_Folder).Get(), names.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    c_SmallFiles = names.ToString();
    return 0;
}

}  // namespace gdx
