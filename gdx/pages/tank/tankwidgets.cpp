#include "gdx/pages/tank/tankwidgets.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"

#include <algorithm>

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

namespace gdx::pages::tank {

std::string ImagesFolder() {
    const auto& s = Ctx().o_AppSettings;
    return (s ? s->InstallDirPath() : std::string()) + "/images/";
}

namespace {

// A drawing with marks (labels the page places on it at the left, at their tops): the marks
// get a column of their own left of the drawing, each against it, so that none covers it.
void PlaceMarksBeside(QLabel* box) {
    const QList<QLabel*> marks = box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (marks.isEmpty() || box->pixmap().isNull()) return;
    int column = 0;
    for (QLabel* mark : marks) {
        mark->adjustSize();
        column = std::max(column, kMarkLeft + mark->width());
    }
    // The marks' tops are pixels of the drawing, which therefore starts at the box's top; the
    // marks stand in a column left of it, each against it, where it covers no line. The column
    // is part of the picture, so that no later margin or alignment of the box can undo it.
    const QPixmap drawing = box->pixmap();
    QPixmap shown(column + kMarkGap + drawing.width(), drawing.height());
    shown.fill(Qt::transparent);
    QPainter(&shown).drawPixmap(column + kMarkGap, 0, drawing);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setPixmap(shown);
    for (QLabel* mark : marks) mark->move(column - mark->width(), mark->y());
}

}  // namespace

void LoadPicture(QLabel* box, const std::string& file) {
    const QString path = Q(ImagesFolder() + file);
    if (!QFileInfo::exists(path)) throw GdxError(53, "File not found: " + file);
    QPixmap p(path);
    if (p.isNull()) throw GdxError(481, "Invalid picture: " + file);
    box->setPixmap(p);
    AttributesOf(box).picture = Q(file);
    PlaceMarksBeside(box);
}

namespace {

gdx::MultiControlTag Gather(const binding::MultiControlTag& record) {
    gdx::MultiControlTag t;
    t.Modified = record.Modified;
    t.DeviceValue = record.DeviceValue;
    t.OutputValue = record.OutputValue;
    t.NotAvailable = record.DataNotAvailable;
    for (QObject* c : record.Controls) {
        gdx::MultiControl m;
        m.DataModified = binding::Reg(c).Modified();
        m.OutputValue = binding::Reg(c).ModifiedValue().toDouble();
        // An option button has no bit of its own.
        if (const auto* box = qobject_cast<const hv::widgetpack::ctx_GDXCheckBox*>(c)) {
            m.BitFieldEntryIndex = box->BitFieldEntryIndex();
            m.CheckBoxValue = box->CheckBoxValue();
        }
        t.Controls.push_back(m);
    }
    return t;
}

void Merge(binding::MultiControlTag& record, bool storing, bool checkboxes) {
    if (!storing) {
        for (QObject* c : record.Controls) {
            if (binding::Get(c, "DeviceTypeNotSupported").toBool() ||
                binding::Get(c, "DeviceVerNotSupported").toBool())
                continue;
            binding::Set(c, "DataNotAvailable", record.DataNotAvailable);
            if (!record.DataNotAvailable) binding::Set(c, "DeviceValue", int(record.DeviceValue));
        }
        return;
    }
    gdx::MultiControlTag t = Gather(record);
    if (checkboxes)
        gs_MergeCheckboxVals(t, true);
    else
        gs_MergeOptionButtonVals(t, true);
    record.Modified = t.Modified;
    record.OutputValue = t.OutputValue;
}

}  // namespace

void MergeCheckboxes(binding::MultiControlTag& record, bool storing) {
    Merge(record, storing, true);
}

void MergeOptionButtons(binding::MultiControlTag& record, bool storing) {
    Merge(record, storing, false);
}

void RenewRecord(binding::MultiControlTag& record, cls_VIDevice& device, const std::string& tag,
                 std::int32_t kind, binding::ControlList controls, const QObject* support) {
    binding::MultiControlTag setUp = TagRecord(device, tag, kind, std::move(controls), support);
    record.DeviceTag = std::move(setUp.DeviceTag);
    record.RegisterType = setUp.RegisterType;
    record.DeviceTagNotFound = setUp.DeviceTagNotFound;
    record.DeviceTypeNotSupported = setUp.DeviceTypeNotSupported;
    record.DeviceVerNotSupported = setUp.DeviceVerNotSupported;
    record.Controls = std::move(setUp.Controls);
}

}  // namespace gdx::pages::tank
