/*
 * Converts a bit-field record and its check boxes into the plain structure that
 * gs_MergeCheckboxVals works on, then copies back only one side: the record when storing, the
 * boxes when loading.
 */
#include "gdx/pages/guidedadv/pagetools.h"

#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/formutils.h"

namespace gdx::pages::guided {

void MergeBoxes(binding::MultiControlTag& record, bool storing) {
    MultiControlTag m;
    m.Modified = record.Modified;
    m.DeviceValue = record.DeviceValue;
    m.OutputValue = record.OutputValue;
    m.NotAvailable = record.DataNotAvailable;
    // Entries are added in the order of record.Controls, because the loading loop below pairs both
    // lists by index.
    for (QObject* c : record.Controls)
        m.Controls.push_back({binding::Get(c, "BitFieldEntryIndex").toInt(),
                              binding::Reg(c).Modified(), binding::Get(c, "CheckBoxValue").toBool(),
                              binding::Reg(c).DataNotAvailable(),
                              binding::Reg(c).DeviceValue().toDouble()});
    gs_MergeCheckboxVals(m, storing);
    if (storing) {
        record.Modified = m.Modified;
        record.OutputValue = m.OutputValue;
        return;
    }
    for (std::size_t i = 0; i < record.Controls.size(); ++i) {
        QObject* c = record.Controls[i];
        // Boxes the device has no tag for, or whose type or version is not supported, keep their
        // state; the record's value says nothing about them.
        if (binding::Get(c, "DeviceTagNotFound").toBool() ||
            binding::Get(c, "DeviceTypeNotSupported").toBool() ||
            binding::Get(c, "DeviceVerNotSupported").toBool())
            continue;
        binding::Set(c, "DataNotAvailable", m.Controls[i].DataNotAvailable);
        binding::Set(c, "DeviceValue", Whole(m.Controls[i].DeviceValue));
    }
}

}  // namespace gdx::pages::guided
