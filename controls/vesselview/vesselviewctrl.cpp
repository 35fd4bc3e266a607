/*
 * Sets up the echo chart and carries its property setters, its active-object and menu methods and
 * its persisted settings. Construction runs in a fixed order: the resource file is opened, the
 * control texts are read, the elements are created, and then each element loads its texts and
 * makes its sample data. A setter stores its value and then goes through a shared handler, which
 * corrects dependent ranges, marks the layout as stale or just asks for a repaint. Painting picks
 * up LayoutDirty and DrawOrderDirty later, so a setter has to leave the right flag behind.
 */
#include "controls/vesselview/vesselviewctrl.h"

#include <QKeyEvent>

#include <algorithm>
#include <cstdio>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echofile.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/proppage.h"
#include "controls/vesselview/tankecho.h"
#include "platform/win/codepage.h"
#include "textres/message.h"
#include "textres/textres.h"

namespace hv::vesselview {

CVesselViewCtrl::CVesselViewCtrl(QWidget* parent)
    : QWidget(parent), m_DataFile(std::make_unique<CTankDataStorage>()) {
    setMouseTracking(true);
    // Qt does not erase the background for a widget with this attribute, so painting has to cover
    // the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CKVRResources res;
    if (!OpenChartResources(res)) {
        ShowMessageFmt(MB_OK | MB_ICONSTOP, 0,
                       "Cannot initialize the Vessel View component.\n\nResource file \"%s\" "
                       "not found or corrupt.\n",
                       kResourceFileName);
        throw CreationError(std::string(kResourceFileName) + ": file not found");
    }
    LoadControlTexts(res);
    m_Tooltip = m_Texts.CTL_TOOLTIP;
    CreateElements();
    // Unlike the control texts, this stops at the first element whose texts fail, and that element
    // gets no sample data.
    bool textsOk = true;
    for (CGraphElement* e : m_Elements) {
        m_DrawList.push_back(e);
        if (!e->LoadTexts(res)) textsOk = false;
        if (!textsOk) break;
        e->CreateSampleData();
    }
    if (!textsOk) throw CreationError("vesselview: an element text is missing");
    // The draw list was filled in type order, so it still has to be sorted by DrawOrder.
    DrawOrderDirty = true;
    ActiveElement = nullptr;
    ActivePoint = 0;
    // This comes last, so that nothing done during setup leaves a new chart marked as modified.
    m_Modified = false;
}

// Defined here because the header only forward-declares CTankDataStorage and the element classes,
// and deleting them through their smart pointers needs the complete types.
CVesselViewCtrl::~CVesselViewCtrl() = default;

void CVesselViewCtrl::LoadControlTexts(CKVRResources& res) {
    struct Key {
        QString ControlTexts::*text;
        const char* key;
    };
    // Pairs a member of ControlTexts with its resource key; a new text needs its member and its
    // row here. The distance unit starts with the metre key, in line with the default unit text
    // "m".
    static const Key keys[] = {
        {&ControlTexts::CTL_AMPLITUDE, "ZQKS_CTL_AMPLITUDE"},
        {&ControlTexts::CTL_AMPL_UNITS, "ZQKS_CTL_AMPL_UNITS"},
        {&ControlTexts::CTL_DISTANCE, "ZQKS_CTL_DISTANCE"},
        {&ControlTexts::CTL_DIST_UNITS, "ZQKS_CTL_DIST_UNITS_M"},
        {&ControlTexts::CTL_OK, "ZQKS_CTL_OK"},
        {&ControlTexts::CTL_CANCEL, "ZQKS_CTL_CANCEL"},
        {&ControlTexts::CTL_MENUITM_ZOOM_OUT, "ZQKS_CTL_MENUITM_ZOOM_OUT"},
        {&ControlTexts::CTL_MENUITM_LOG_MODE, "ZQKS_CTL_MENUITM_LOG_MODE"},
        {&ControlTexts::CTL_MENUITM_SHOW_NEG_AMPL, "ZQKS_CTL_MENUITM_SHOW_NEG_AMPL"},
        {&ControlTexts::CTL_MENUITM_PROPERTIES, "ZQKS_CTL_MENUITM_PROPERTIES"},
        {&ControlTexts::CTL_TOOLTIP, "ZQKS_CTL_TOOLTIP"},
        {&ControlTexts::FILE_NO_STORED_DATA, "ZQKS_FILE_NO_STORED_DATA"},
        {&ControlTexts::FILE_LOAD_ECHO_DLG_TITLE, "ZQKS_FILE_LOAD_ECHO_DLG_TITLE"},
        {&ControlTexts::FILE_STORED_ECHOES, "ZQKS_FILE_STORED_ECHOES"},
        {&ControlTexts::FILE_COL_HDR_NAME, "ZQKS_FILE_COL_HDR_NAME"},
        {&ControlTexts::FILE_COL_HDR_SAVED_TIME, "ZQKS_FILE_COL_HDR_SAVED_TIME"},
        {&ControlTexts::FILE_COMMENT, "ZQKS_FILE_COMMENT"},
        {&ControlTexts::FILE_BTN_LOAD, "ZQKS_FILE_BTN_LOAD"},
        {&ControlTexts::FILE_BTN_DELETE, "ZQKS_FILE_BTN_DELETE"},
        {&ControlTexts::FILE_BTN_CLOSE, "ZQKS_FILE_BTN_CLOSE"},
        {&ControlTexts::FILE_CONFIRM_ECHO_DELETE, "ZQKS_FILE_CONFIRM_ECHO_DELETE"},
        {&ControlTexts::FILE_CONFIRM_FILE_CONVERSION, "ZQKS_FILE_CONFIRM_FILE_CONVERSION"},
        {&ControlTexts::FILE_ERROR_CANNOT_OPEN, "ZQKS_FILE_ERROR_CANNOT_OPEN"},
        {&ControlTexts::FILE_CONVERSION_FAILED, "ZQKS_FILE_CONVERSION_FAILED"},
    };
    // Every key is read, so that each missing one shows its box.
    bool ok = true;
    // LoadResText has to stand on the left of &&. With ok first, the short circuit would skip the
    // remaining keys after one failure.
    for (const Key& k : keys) ok = LoadResText(res, m_Texts.*(k.text), k.key) && ok;
    if (!ok) throw CreationError("vesselview: a control text is missing");
}

void CVesselViewCtrl::CreateElements() {
    m_TankEcho = hv::com::MakeObject<CElemTankEcho>(this);
    for (int i = 0; i < 8; ++i) {
        m_HorizLine[i] = hv::com::MakeObject<CElemHorizLine>(this, i);
        m_VertLine[i] = hv::com::MakeObject<CElemVertLine>(this, i);
    }
    m_ThreshPoints = hv::com::MakeObject<CElemATP>(this);
    m_ThreshCurve = hv::com::MakeObject<CElemATC>(this);
    m_FalseEchoAreas = hv::com::MakeObject<CElemFEA>(this);
    m_EchoPeaks = hv::com::MakeObject<CElemEchoPeaks>(this);
    m_Elements = {m_TankEcho.Get(),     m_HorizLine[0].Get(),   m_VertLine[0].Get(),
                  m_ThreshPoints.Get(), m_ThreshCurve.Get(),    m_VertLine[1].Get(),
                  m_VertLine[2].Get(),  m_FalseEchoAreas.Get(), m_EchoPeaks.Get(),
                  m_VertLine[3].Get()};
    for (int i = 1; i < 8; ++i) m_Elements.push_back(m_HorizLine[i].Get());
    for (int i = 4; i < 8; ++i) m_Elements.push_back(m_VertLine[i].Get());
}

CElemHorizLine* CVesselViewCtrl::HorizLine(short index) const {
    return index >= 0 && index < 8 ? m_HorizLine[index].Get() : nullptr;
}

CElemVertLine* CVesselViewCtrl::VertLine(short index) const {
    return index >= 0 && index < 8 ? m_VertLine[index].Get() : nullptr;
}

// ---- properties ----

void CVesselViewCtrl::Repaint() {
    SetModifiedFlag();
    // update() queues a paint event and returns, and Qt merges pending ones, so a host that sets
    // several properties in a row does not pay for a full paint each time.
    update();
}

void CVesselViewCtrl::LayoutChange() {
    LayoutDirty = true;
    SetModifiedFlag();
    update();
}

void CVesselViewCtrl::OnColorChanged(OLE_COLOR& member, OLE_COLOR value) {
    // Has to be read before the assignment, because member refers to one of the two colours
    // compared. Changing the border from 0 to 0x808080 on a white background keeps the frame and
    // the layout; changing it to 0xFFFFFF removes the frame and makes the layout stale.
    const bool wasEqual = m_GraphBkColor == m_GraphBorderColor;
    member = value;
    // The frame is drawn only when the two differ, and it takes plot space.
    if (wasEqual != (m_GraphBkColor == m_GraphBorderColor)) LayoutDirty = true;
    Repaint();
}

void CVesselViewCtrl::SetGraphBkColor(qint32 c) {
    OnColorChanged(m_GraphBkColor, static_cast<OLE_COLOR>(c));
}
void CVesselViewCtrl::SetGraphBorderColor(qint32 c) {
    OnColorChanged(m_GraphBorderColor, static_cast<OLE_COLOR>(c));
}
void CVesselViewCtrl::SetGridLinesVisible(bool v) {
    m_GridLinesVisible = v;
    Repaint();
}
void CVesselViewCtrl::SetGridLinesColor(qint32 c) {
    m_GridLinesColor = static_cast<OLE_COLOR>(c);
    Repaint();
}
void CVesselViewCtrl::SetGridZeroLinesColor(qint32 c) {
    m_GridZeroLinesColor = static_cast<OLE_COLOR>(c);
    Repaint();
}
void CVesselViewCtrl::SetCircleRadius(short v) {
    m_CircleRadius = v;
    Repaint();
}
void CVesselViewCtrl::SetLogarithmMode(bool v) {
    m_LogarithmMode = v;
    OnLogModeChanged();
}
void CVesselViewCtrl::SetShowNegAmpl(bool v) {
    m_ShowNegAmpl = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetMinDist(double v) {
    // The range setters store the value as given and leave the correction to OnRangeChanged, so a
    // getter can return something else than was set, and another property can move too.
    m_MinDist = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetMaxDist(double v) {
    m_MaxDist = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetMinAmpl(double v) {
    m_MinAmpl = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetMinAmplLogMode(double v) {
    m_MinAmplLogMode = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetMaxAmpl(double v) {
    m_MaxAmpl = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetDistUnitFactor(double v) {
    m_DistUnitFactor = v;
    OnRangeChanged();
}
void CVesselViewCtrl::SetDistUnitNumberDecimals(short v) {
    m_DistUnitNumberDecimals = v;
    // The number of decimals changes the width of the labels but no range, so a new layout is
    // enough.
    LayoutChange();
}
void CVesselViewCtrl::SetMaxZoomFactorDist(double v) {
    m_MaxZoomFactorDist = v;
    ApplyZoomLimits();
}
void CVesselViewCtrl::SetMaxZoomFactorAmpl(double v) {
    m_MaxZoomFactorAmpl = v;
    ApplyZoomLimits();
}
void CVesselViewCtrl::SetZoomMinDist(double v) {
    // An end of the window is limited at once against the other end as it stands, so the order of
    // two calls matters. To move a window of 4 to 6 up to 10 to 12, set the upper end first:
    // setting the lower end to 10 first swaps the ends to 6 and 10, and the upper end 12 then
    // gives 6 to 12.
    m_ZoomMinDist = v;
    ApplyZoomLimits();
}
void CVesselViewCtrl::SetZoomMinAmpl(double v) {
    m_ZoomMinAmpl = v;
    ApplyZoomLimits();
}
void CVesselViewCtrl::SetZoomMaxDist(double v) {
    m_ZoomMaxDist = v;
    ApplyZoomLimits();
}
void CVesselViewCtrl::SetZoomMaxAmpl(double v) {
    m_ZoomMaxAmpl = v;
    ApplyZoomLimits();
}

void CVesselViewCtrl::SetDistUnitText(const QString& v) {
    m_DistUnitText = v;
    // The host's own text is the fallback and is replaced when the resources know the unit: "mm"
    // looks for ZQKS_CTL_DIST_UNITS_MM. If the file does not open or has no such text, "mm" itself
    // is shown. m_DistUnitText keeps what the host set in either case.
    m_Texts.CTL_DIST_UNITS = v;
    CKVRResources res;
    if (OpenChartResources(res)) {
        const std::string key = "ZQKS_CTL_DIST_UNITS_" + Utf8ToAnsi(v.toUpper().toStdString());
        const QString text =
            QString::fromStdString(AnsiToUtf8(res.GetStringErrorCheck(key.c_str(), FALSE)));
        if (!text.isEmpty()) m_Texts.CTL_DIST_UNITS = text;
    }
    LayoutChange();
}

// ---- methods ----

void CVesselViewCtrl::AboutBox() {
    ShowMessageText(MB_OK | MB_ICONINFORMATION,
                    "Orvik Vessonic Vessel View 3 Control\nVersion 1.0");
}

void CVesselViewCtrl::Properties() {
    CVesselViewPropertySheet sheet(*this, this);
    sheet.exec();
}

void CVesselViewCtrl::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::AltModifier) {
        Properties();
        return;
    }
    // Other keys go to the base class, which ignores them by default so that the parent widget can
    // handle them.
    QWidget::keyPressEvent(event);
}

void CVesselViewCtrl::GetActiveObj(short* Type, short* No) const {
    // Either pointer may be null when the caller wants one value. Type 0 reports that no element
    // is active.
    if (Type) *Type = static_cast<short>(ActiveElement ? ActiveElement->Type & 0xFFFF : 0);
    if (No) *No = ActivePoint;
}

bool CVesselViewCtrl::SetActiveObj(short Type, short No) {
    const std::uint32_t type = static_cast<std::uint32_t>(static_cast<std::int32_t>(Type));
    // A type that no element has leaves this null, and SetActiveElement is called with the null.
    CGraphElement* found = nullptr;
    for (CGraphElement* e : m_Elements) {
        if (e->Type == type) {
            found = e;
            break;
        }
    }
    return SetActiveElement(found, No);
}

void CVesselViewCtrl::AddCustomMenuItem(const QString& MenuItem, qint32 Elements,
                                        short MenuItemId) {
    // MenuItemId identifies an item. A text for a known id replaces the item in its place, an
    // empty text removes it, and an empty text for an unknown id does nothing. Adding "A" and then
    // "B" under id 5 leaves the single item "B".
    auto it = std::find_if(m_CustomItems.begin(), m_CustomItems.end(),
                           [&](const CCustomMenuItem& i) { return i.MenuItemId == MenuItemId; });
    if (it != m_CustomItems.end()) {
        if (MenuItem.isEmpty()) {
            m_CustomItems.erase(it);
        } else {
            it->text = MenuItem;
            it->Elements = static_cast<std::uint32_t>(Elements);
        }
        return;
    }
    if (MenuItem.isEmpty()) return;
    m_CustomItems.push_back({MenuItem, static_cast<std::uint32_t>(Elements), MenuItemId});
}

// ---- persistence ----

CVesselViewCtrl::PersistedProps CVesselViewCtrl::SaveProps() const {
    PersistedProps p;
    p.GridLinesVisible = m_GridLinesVisible;
    p.CircleRadius = m_CircleRadius;
    p.DragDelay = m_DragDelay;
    // This and the next value live in the elements, so LoadProps has to hand them back there.
    p.OldEchoGraphs = m_TankEcho->OldEchoGraphs;
    p.ATPMaxPoints = m_ThreshPoints->MaxPoints;
    p.GridLinesPerDecade = GridLinesPerDecade;
    p.MinAmplLogMode = m_MinAmplLogMode;
    p.DataFileName = m_DataFileName;
    p.MaxStoredEchoes = MaxStoredEchoes;
    return p;
}

void CVesselViewCtrl::LoadProps(const PersistedProps& stored, int version) {
    // PersistedProps{} supplies the defaults, so the assignments below serve both cases and no old
    // value survives.
    const PersistedProps p = version == kPropVersion ? stored : PersistedProps{};
    m_GridLinesVisible = p.GridLinesVisible;
    m_CircleRadius = p.CircleRadius;
    m_DragDelay = p.DragDelay;
    m_TankEcho->SetOldEchoGraphs(p.OldEchoGraphs);
    m_ThreshPoints->MaxPoints = p.ATPMaxPoints;
    GridLinesPerDecade = p.GridLinesPerDecade;
    m_MinAmplLogMode = p.MinAmplLogMode;
    m_DataFileName = p.DataFileName;
    // The storage keeps its own file name, in the ANSI code page, and has to change together with
    // m_DataFileName.
    m_DataFile->SetFileName(Utf8ToAnsi(m_DataFileName.toStdString()).c_str());
    MaxStoredEchoes = p.MaxStoredEchoes;
    // The members above were mostly written without their setters, so this one call stands in for
    // them: it makes the layout stale, marks the chart as modified and asks for a paint.
    LayoutChange();
}

}  // namespace hv::vesselview
