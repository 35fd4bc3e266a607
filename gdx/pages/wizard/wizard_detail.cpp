/*
 * Loads drawings into picture labels and moves the value of one register between its record and
 * the several boxes or buttons that show it. Both merges work in two directions, chosen by
 * storing: reading hands the record's value and state down to the controls, while storing gathers
 * the controls' edits into a plain gdx record, lets the core merge combine them and copies the
 * outcome back.
 */
#include "gdx/pages/wizard/wizard_detail.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/tank/tankwidgets.h"

namespace gdx::pages::wizard_detail {

void LoadPicture(QLabel* box, const std::string& file) {
    // One loader for the tank page and the wizard: its drawings place their marks alike.
    tank::LoadPicture(box, file);
}

bool TryPicture(QLabel* box, const std::string& file, const char* procedure) {
    try {
        LoadPicture(box, file);
        return true;
    } catch (const std::exception& e) {
        // The exception ends here, so the caller goes on with the box as it was.
        gs_ReportException(e, "frm_Wizard", procedure, false);
        return false;
    }
}

void MergeCheckboxes(binding::MultiControlTag& t, bool storing) {
    if (!storing) {
        for (QObject* c : t.Controls) {
            binding::Set(c, "DeviceValue", t.DeviceValue);
            binding::Set(c, "DataNotAvailable", t.DataNotAvailable);
        }
        return;
    }
    gdx::MultiControlTag merged;
    merged.DeviceValue = t.DeviceValue;
    for (QObject* c : t.Controls)
        merged.Controls.push_back({binding::Get(c, "BitFieldEntryIndex").toInt(),
                                   binding::Reg(c).Modified(),
                                   binding::Get(c, "CheckBoxValue").toBool(), false, 0});
    gs_MergeCheckboxVals(merged, true);
    // Just these two fields come back; the record's controls and device value stay untouched.
    t.Modified = merged.Modified;
    t.OutputValue = merged.OutputValue;
}

void MergeOptionButtons(binding::MultiControlTag& t, bool storing) {
    if (!storing) {
        for (QObject* c : t.Controls) {
            binding::Set(c, "DeviceValue", t.DeviceValue);
            binding::Set(c, "DataNotAvailable", t.DataNotAvailable);
        }
        return;
    }
    gdx::MultiControlTag merged;
    // The button merge starts from the outgoing value, where the check boxes start from the device
    // value.
    merged.OutputValue = t.OutputValue;
    for (QObject* c : t.Controls)
        merged.Controls.push_back({.DataModified = binding::Reg(c).Modified(),
                                   .OutputValue = binding::Reg(c).ModifiedValue().toDouble()});
    gs_MergeOptionButtonVals(merged, true);
    t.Modified = merged.Modified;
    t.OutputValue = merged.OutputValue;
}

}  // namespace gdx::pages::wizard_detail
