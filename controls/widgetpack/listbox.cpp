/*
 * Presents a 32-bit value as check boxes, one bit number per item, and keeps the checks and
 * m_OutputValue in step in both directions. Values from the device or the host reach the list
 * through SetChecks, which keeps its own changes from being taken for user input. A user's toggle
 * arrives in OnItemToggled, which changes the one bit in m_OutputValue. m_Reference holds the last
 * device value; modification is judged against it and UndoEdit returns to it.
 */
#include "controls/widgetpack/listbox.h"

#include <QScrollBar>

#include "controls/widgetpack/checkbox.h"
#include "platform/forms/vb.h"

namespace hv::widgetpack {
namespace {

constexpr int kBitRole = Qt::UserRole;

}  // namespace

ctx_GDXListBox::ctx_GDXListBox(QWidget* parent)
    : ctx_EditFrame(QStringLiteral("ctx_GDXListBox"), parent, true) {
    lst_ListBox = new QListWidget(this);
    lst_ListBox->setObjectName(QStringLiteral("lst_ListBox"));
    lst_ListBox->installEventFilter(this);
    // A Qt item view gets its mouse events on the viewport but keys and focus on the list itself,
    // so both need the filter.
    lst_ListBox->viewport()->installEventFilter(this);
    SetMainControl(lst_ListBox);
    SetEditMessageTable(true);
    // itemChanged fires for changes made by code as well as by the user, which is why SetChecks
    // raises a flag and AddBitFieldEntry blocks signals.
    connect(lst_ListBox, &QListWidget::itemChanged, this, &ctx_GDXListBox::OnItemToggled);
    connect(lst_ListBox, &QListWidget::itemDoubleClicked, this, [this] { emit ListDblClick(); });
    connect(lst_ListBox->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { emit ListScroll(); });
    SetDesignedSize(QSize(Px(2500), Px(1200)));
    s_Layout();
}

void ctx_GDXListBox::InitProperties() {
    InitEditProperties();
}

// ---- the bit-field list ---------------------------------------------------------------------

int ctx_GDXListBox::IndexOf(short bit) const {
    // If two items carry the same bit number, the first one is found.
    for (int i = 0; i < lst_ListBox->count(); ++i)
        if (lst_ListBox->item(i)->data(kBitRole).toInt() == bit) return i;
    return -1;
}

std::int32_t ctx_GDXListBox::ItemMask(int row) const {
    return BitMask(lst_ListBox->item(row)->data(kBitRole).toInt());
}

void ctx_GDXListBox::AddBitFieldEntry(const QString& Identifier, short BitFieldEntryValue) {
    const QSignalBlocker quiet(lst_ListBox);
    auto* item = new QListWidgetItem(Identifier);
    item->setData(kBitRole, static_cast<int>(BitFieldEntryValue));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A new entry starts unchecked whatever m_OutputValue holds; its check follows the value from
    // the next SetChecks on.
    item->setCheckState(Qt::Unchecked);
    lst_ListBox->addItem(item);
}

void ctx_GDXListBox::ClearBitFieldList() {
    lst_ListBox->clear();
}

void ctx_GDXListBox::RemoveBitFieldEntry(short BitFieldEntryValue) {
    const int i = IndexOf(BitFieldEntryValue);
    // takeItem hands ownership back to the caller, so the item must be deleted here. The value
    // itself keeps its bit.
    if (i >= 0) delete lst_ListBox->takeItem(i);
}

QString ctx_GDXListBox::GetBitFieldEntryText(short BitFieldEntryValue) const {
    const int i = IndexOf(BitFieldEntryValue);
    return i >= 0 ? lst_ListBox->item(i)->text() : QStringLiteral("ERROR");
}

QStringList ctx_GDXListBox::GetBitFieldEntries() const {
    QStringList out;
    for (int i = 0; i < lst_ListBox->count(); ++i) out << lst_ListBox->item(i)->text();
    // An empty list is reported as the single element "ERROR", so callers must not take a length
    // of 1 as proof of an entry.
    if (out.isEmpty()) out << QStringLiteral("ERROR");
    return out;
}

// The result is an int for a match and the string "ERROR" otherwise, so a caller has to check the
// variant's type. With equal texts the first item wins.
QVariant ctx_GDXListBox::GetBitFieldEntryValue(const QString& BitFieldText) const {
    for (int i = 0; i < lst_ListBox->count(); ++i)
        if (lst_ListBox->item(i)->text() == BitFieldText)
            return lst_ListBox->item(i)->data(kBitRole).toInt();
    return QStringLiteral("ERROR");
}

QVariantList ctx_GDXListBox::GetBitFieldEntryValueArray() const {
    QVariantList out;
    for (int i = 0; i < lst_ListBox->count(); ++i)
        out << lst_ListBox->item(i)->data(kBitRole).toInt();
    if (out.isEmpty()) out << QStringLiteral("ERROR");
    return out;
}

QVariant ctx_GDXListBox::GetBitFieldEntryCount() const {
    return QVariant::fromValue(static_cast<short>(lst_ListBox->count()));
}

// Counts checked items, not bits of the value: with items for bits 0 and 1 only, the value 11
// (bits 0, 1 and 3) gives 2.
short ctx_GDXListBox::SelCount() const {
    short n = 0;
    for (int i = 0; i < lst_ListBox->count(); ++i)
        if (lst_ListBox->item(i)->checkState() == Qt::Checked) ++n;
    return n;
}

// ---- value path -----------------------------------------------------------------------------

void ctx_GDXListBox::SetChecks(std::int32_t value) {
    if (lst_ListBox->count() == 0) return;
    // setCheckState calls OnItemToggled synchronously. Without the flag, each item changed here
    // would edit m_OutputValue and emit signals as if clicked. With items for bits 0, 1 and 2, the
    // value 5 checks the first and third.
    m_SettingChecks = true;
    for (int i = 0; i < lst_ListBox->count(); ++i)
        lst_ListBox->item(i)->setCheckState((value & ItemMask(i)) ? Qt::Checked : Qt::Unchecked);
    lst_ListBox->setCurrentRow(0);
    m_SettingChecks = false;
}

void ctx_GDXListBox::OnItemToggled(QListWidgetItem* item) {
    if (m_SettingChecks) return;
    if (m_Locked) {
        SetChecks(m_OutputValue);  // the user's toggle is undone, silently
        return;
    }
    lst_ListBox->setCurrentItem(item);
    // Only the toggled bit changes, so bits without an item survive. From 5, unchecking bit 2
    // gives 5 & ~4 = 1, and checking bit 1 gives 5 | 2 = 7.
    const std::int32_t mask = BitMask(item->data(kBitRole).toInt());
    if (item->checkState() == Qt::Checked)
        m_OutputValue |= mask;
    else
        m_OutputValue &= ~mask;
    emit OutputValueChange();
    // The flag is recomputed on every toggle, so toggling a bit back to the reference clears it.
    // OutputValueChange has already gone out, so its handlers still see the previous flag.
    m_DataModified = m_OutputValue != m_Reference;
    if (m_DataModified) emit DataModifiedSetTrue();
    s_UpdateAppearance();
    emit ListClick();
}

// A device value replaces any pending user edit, as reference and output become equal.
// OutputValueChange is emitted even when the value is the same as before.
void ctx_GDXListBox::ApplyDeviceValue() {
    m_Reference = m_DeviceValue;
    m_OutputValue = m_DeviceValue;
    SetChecks(m_Reference);
    emit OutputValueChange();
    m_DataModified = false;
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

// m_Reference is left alone here, so UndoEdit can still return to the last device value.
void ctx_GDXListBox::ApplyModifiedValue(int v) {
    SetChecks(v);
    SetOutputValue(v);
    // As in the combo box, a value shown as if chosen is a modification when it differs.
    m_DataModified = v != m_Reference;
    if (m_DataModified) emit DataModifiedSetTrue();
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXListBox::UndoEdit() {
    if (!m_DataModified) return;
    SetChecks(m_Reference);
    SetOutputValue(m_Reference);
    m_DataModified = false;
    s_UpdateAppearance();
}

void ctx_GDXListBox::s_UpdateAppearance() {
    // OnItemToggled and EditMenuAllowed rely on this stored result, so the method has to run after
    // changes that can affect the lock.
    m_Locked = ApplyEntryAppearance(lst_ListBox);
}

// ---- layout and input -----------------------------------------------------------------------

void ctx_GDXListBox::s_Layout() {
    const int w = Twips(width());
    const int h = Twips(height());
    // All sizes are in twips. The 415 set aside beside the list leaves room for the gap of 100 and
    // the icon; a width of 2500 gives a list of 2085. At 700 the formula yields 285, so the
    // minimum joins without a jump.
    const int listWidth = w < 700 ? 285 : w - 415;
    const int listHeight = h < 315 ? 285 : h;
    // The icon moves down by half the height above 315. A height of 1200 gives 442.5, rounded half
    // to even to 442, so the top is 467.
    const int iconTop = h < 315 ? 25 : 25 + static_cast<int>(forms::RoundHalfEven((h - 315) / 2.0));
    lst_ListBox->resize(Px(listWidth), Px(listHeight));
    img_State->move(Px(Twips(lst_ListBox->x()) + listWidth + 100), Px(iconTop));
}

bool ctx_GDXListBox::eventFilter(QObject* watched, QEvent* event) {
    // The handlers are matched by position, so the null entries must stay to keep the later ones
    // in place. The tables hold member pointers only and serve all instances.
    static const ForwardedEvents<ctx_GDXListBox> kKeys{&ctx_GDXListBox::ListKeyDown,
                                                       &ctx_GDXListBox::ListKeyPress,
                                                       &ctx_GDXListBox::ListKeyUp,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       &ctx_GDXListBox::ListGotFocus,
                                                       &ctx_GDXListBox::ListLostFocus};
    static const ForwardedEvents<ctx_GDXListBox> kMouse{nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        &ctx_GDXListBox::ListMouseDown,
                                                        &ctx_GDXListBox::ListMouseMove,
                                                        &ctx_GDXListBox::ListMouseUp};
    // A forwarded key or focus event that reports true stops here. The result for mouse events is
    // ignored, so the list still receives the click and can toggle the item.
    if (watched == lst_ListBox && ForwardInputEvent(this, kKeys, event)) return true;
    if (watched == lst_ListBox->viewport()) ForwardInputEvent(this, kMouse, event);
    return ctx_EditFrame::eventFilter(watched, event);
}

}  // namespace hv::widgetpack
