// The menu commands of the output page and of the device program upload.
#include <QMessageBox>

#include "gdx/core/errors.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/output/output.h"
#include "gdx/pages/output/uploadcry.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

// The refusals come before any work, so a refused command neither creates a page nor touches an
// open one.
void Mdi_GDX::Mnu_Output_Click() {
    if (BusyRefuses("Mnu_Output") || !fb_CheckActiveDevice(false)) return;
    if (!Action("Mnu_Output")->isEnabled()) return;
    try {
        auto dev = o_ActiveDevice();
        if (!dev) return;
        // Type and protocol are compared in lower case, so "FF" equals "ff". With that protocol a
        // ysl or bsk device goes on to the page, while a klt device gets the message.
        const std::string type = hv::forms::LCase(dev->DeviceType());
        if (hv::forms::LCase(dev->Protocol()) == "ff" && type != "ysl" && type != "bsk") {
            QMessageBox box(QMessageBox::Information, AppQ("APPID_FRMDEVICECONFIG"),
                            AppQ("APPID_FRMDEVCONFIG_DLG_NOT_AVAILABLE_FOR_FF"), QMessageBox::Ok,
                            this);
            box.setObjectName("InfoBox");
            box.exec();
            return;
        }
        // The factory runs only while no output page is open; an open one is shown again without a
        // second Form_Load.
        ShowChildWindow(m_outputPage, [] {
            auto* page = new pages::frm_Output;
            page->Form_Load();
            return page;
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Output_Click", false);
    }
}

void Mdi_GDX::Mnu_UploadCRYFile_Click() {
    if (BusyRefuses("Mnu_UploadCRYFile") || !Action("Mnu_UploadCRYFile")->isEnabled()) return;
    try {
        // Form_Load runs before exec and inside the try: if it throws, the error is reported and
        // the dialog does not show.
        pages::Frm_UpLoadCRY upload(this);
        upload.Form_Load();
        upload.exec();
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_UploadCRYFile_Click", false);
    }
}

}  // namespace gdx
