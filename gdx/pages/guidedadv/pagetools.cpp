#include "gdx/pages/guidedadv/pagetools.h"

#include "gdx/core/formutils.h"

namespace gdx::pages::guided {

void AsInfoText(QLabel* l) {
    l->setWordWrap(true);
    l->setFrameShape(QFrame::Box);
    l->setLineWidth(1);
}

void MergeBoxes(binding::MultiControlTag& record, bool storing) {
    MultiControlTag m;
    m.Modified = record.Modified;
    m.DeviceValue = record.DeviceValue;
    m.OutputValue = record.OutputValue;
    m.NotAvailable = record.DataNotAvailable;
    for (QObject* c : record.Controls)
        m.Controls.push_back(
            {c->property("BitFieldEntryIndex").toInt(), c->property("DataModified").toBool(),
             c->property("CheckBoxValue").toBool(), c->property("DataNotAvailable").toBool(),
             c->property("DeviceValue").toDouble()});
    gs_MergeCheckboxVals(m, storing);
    if (storing) {
        record.Modified = m.Modified;
        record.OutputValue = m.OutputValue;
        return;
    }
    for (std::size_t i = 0; i < record.Controls.size(); ++i) {
        QObject* c = record.Controls[i];
        if (c->property("DeviceTagNotFound").toBool() ||
            c->property("DeviceTypeNotSupported").toBool() ||
            c->property("DeviceVerNotSupported").toBool())
            continue;
        c->setProperty("DataNotAvailable", m.Controls[i].DataNotAvailable);
        c->setProperty("DeviceValue", Whole(m.Controls[i].DeviceValue));
    }
}

}  // namespace gdx::pages::guided
