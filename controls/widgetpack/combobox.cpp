/*
 * Shows an enumerated value as a drop-down list inside the edit frame, with each entry holding its
 * text and, as item data, its integer value. A user's choice arrives through the activated signal
 * and a choice made by code through SelectIndex; both end in OnSelection, which compares the value
 * with m_Reference, stores it in m_OutputValue and raises the signals. Only ApplyDeviceValue moves
 * the reference, so a later write or an undo is still measured against the device. m_Filling mutes
 * OnSelection while an entry is added, and m_Locked, refreshed by s_UpdateAppearance, tells the
 * event filter which input to swallow.
 */
#include "controls/widgetpack/combobox.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace hv::widgetpack {
namespace {

// The inner combo box, telling when its list drops down.
class DropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> droppedDown;
    // The base call comes first, so the callback runs after the popup request has been carried
    // out.
    void showPopup() override {
        QComboBox::showPopup();
        if (droppedDown) droppedDown();
    }
};

// The events through which a user could change the choice. The wheel is among them because it
// steps through a closed combo box. Key releases and focus changes are not, so they still get
// through a locked box.
bool IsUserInput(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
           t == QEvent::KeyPress || t == QEvent::Wheel;
}

}  // namespace

// The combo box must exist before SetMainControl and s_Layout, which work on it. Within this
// constructor the virtual s_Layout resolves to this class's version.
ctx_GDXComboBox::ctx_GDXComboBox(QWidget* parent)
    : ctx_EditFrame(QStringLiteral("ctx_GDXComboBox"), parent, true) {
    auto* combo = new DropDownCombo(this);
    combo->droppedDown = [this] { emit ComboDropDown(); };
    cbo_ComboBox = combo;
    cbo_ComboBox->setObjectName(QStringLiteral("cbo_ComboBox"));
    cbo_ComboBox->installEventFilter(this);
    SetMainControl(cbo_ComboBox);
    SetEditMessageTable(true);
    // A user's choice, also of the entry already shown; code selects through SelectIndex.
    connect(cbo_ComboBox, &QComboBox::activated, this, [this](int) { OnSelection(); });
    connect(cbo_ComboBox, &QComboBox::editTextChanged, this, [this] { emit ComboChange(); });
    img_State->move(0, Px(25));
    setFixedHeight(Px(315));
    SetDesignedSize(QSize(Px(2500), Px(315)));
    s_Layout();
}

void ctx_GDXComboBox::InitProperties() {
    InitEditProperties();
}

// ---- the enumeration list -------------------------------------------------------------------

int ctx_GDXComboBox::IndexOf(int value) const {
    // The first match wins, so with duplicate values only the earliest entry can be found,
    // selected by value or removed.
    for (int i = 0; i < cbo_ComboBox->count(); ++i)
        if (cbo_ComboBox->itemData(i).toInt() == value) return i;
    return -1;
}

// Adding an entry also selects it, so after adding 0, 1 and 2 the list shows 2 and m_OutputValue
// is 2. With m_Filling set, OnSelection stores that value but leaves m_DataModified alone and
// raises no signal.
void ctx_GDXComboBox::AddEnumEntry(const QString& Identifier, int EnumEntryValue) {
    m_Filling = true;
    cbo_ComboBox->addItem(Identifier, EnumEntryValue);
    SelectIndex(cbo_ComboBox->count() - 1);
    m_Filling = false;
}

// Clearing emits no activated signal, so OnSelection does not run and m_OutputValue and
// m_Reference keep their values.
void ctx_GDXComboBox::ClearEnumList() {
    cbo_ComboBox->clear();
}

void ctx_GDXComboBox::RemoveEnumEntry(int EnumEntryValue) {
    const int i = IndexOf(EnumEntryValue);
    if (i >= 0) cbo_ComboBox->removeItem(i);
}

QString ctx_GDXComboBox::GetEnumEntryText(int EnumEntryValue) const {
    const int i = IndexOf(EnumEntryValue);
    return i >= 0 ? cbo_ComboBox->itemText(i) : QStringLiteral("ERROR");
}

QStringList ctx_GDXComboBox::GetEnumEntries() const {
    QStringList out;
    for (int i = 0; i < cbo_ComboBox->count(); ++i) out << cbo_ComboBox->itemText(i);
    if (out.isEmpty()) out << QStringLiteral("ERROR");
    return out;
}

// The result is an int when the text is found and a string when it is not, so a caller must check
// the type before using it as a number. The comparison is exact, including case.
QVariant ctx_GDXComboBox::GetEnumEntryValue(const QString& EnumText) const {
    for (int i = 0; i < cbo_ComboBox->count(); ++i)
        if (cbo_ComboBox->itemText(i) == EnumText) return cbo_ComboBox->itemData(i).toInt();
    return QStringLiteral("ERROR");
}

QVariantList ctx_GDXComboBox::GetEnumEntryValueArray() const {
    QVariantList out;
    for (int i = 0; i < cbo_ComboBox->count(); ++i) out << cbo_ComboBox->itemData(i).toInt();
    // An empty list answers with one string element instead of an empty array; the element count
    // alone does not tell the two apart.
    if (out.isEmpty()) out << QStringLiteral("ERROR");
    return out;
}

QVariant ctx_GDXComboBox::GetEnumEntryCount() const {
    return QVariant::fromValue(static_cast<short>(cbo_ComboBox->count()));
}

QString ctx_GDXComboBox::SelectedText() const {
    if (QLineEdit* e = cbo_ComboBox->lineEdit()) return e->selectedText();
    // A drop-down list highlights its whole text.
    return cbo_ComboBox->currentText();
}

// ---- value path -----------------------------------------------------------------------------

void ctx_GDXComboBox::SelectIndex(int index) {
    cbo_ComboBox->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the handler has to be called here. The direct
    // call also makes it run when the index was already current.
    OnSelection();
}

// With reference 3, choosing 5 sets m_DataModified and emits DataModifiedSetTrue; choosing 3 again
// clears the flag without that signal. A directly connected slot on DataModifiedSetTrue still runs
// before m_OutputValue changes, while one on OutputValueChange runs after it. An index of -1 means
// nothing is selected and changes nothing.
void ctx_GDXComboBox::OnSelection() {
    const int i = cbo_ComboBox->currentIndex();
    if (i < 0) return;
    const int value = cbo_ComboBox->itemData(i).toInt();
    if (!m_Filling) {
        m_DataModified = value != m_Reference;
        if (m_DataModified) emit DataModifiedSetTrue();
    }
    m_OutputValue = value;
    if (m_Filling) return;
    emit OutputValueChange();
    s_UpdateAppearance();
    emit ComboClick();
}

// Selects the entry with this value, or flags the value as invalid and leaves the current
// selection alone. An empty list returns early, so values that arrive before the host has filled
// the list do not raise the invalid state.
void ctx_GDXComboBox::FindEntry(int value) {
    if (cbo_ComboBox->count() == 0) return;
    const int i = IndexOf(value);
    if (i >= 0) {
        SelectIndex(i);
        SetInvalidValue(false);
    } else {
        SetInvalidValue(true);
    }
}

void ctx_GDXComboBox::ApplyDeviceValue() {
    // The reference must move first: FindEntry may run OnSelection, which would otherwise compare
    // the new value with the old reference and report an edit.
    m_Reference = m_DeviceValue;
    FindEntry(m_Reference);
    // When the value has no entry, OnSelection has not run, so the output value is set and the
    // modified flag cleared explicitly here.
    SetOutputValue(m_Reference);
    m_DataModified = false;
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXComboBox::ShowNoValue() {
    // Blocks the combo box's own signals while the selection is emptied, so an editable box raises
    // no ComboChange. OnSelection is bypassed, and m_OutputValue stays as it was.
    const QSignalBlocker quiet(cbo_ComboBox);
    cbo_ComboBox->setCurrentIndex(-1);
}

// m_Reference is left alone, so OnSelection marks the value as modified if it differs from the
// device's.
void ctx_GDXComboBox::ApplyModifiedValue(int v) {
    FindEntry(v);
    SetOutputValue(v);
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXComboBox::UndoEdit() {
    if (!m_DataModified) return;
    // Reselecting the reference entry makes OnSelection find no difference and clear
    // m_DataModified.
    FindEntry(m_Reference);
    SetOutputValue(m_Reference);
}

void ctx_GDXComboBox::s_UpdateAppearance() {
    m_Locked = ApplyEntryAppearance(cbo_ComboBox);
}

// ---- layout and input -----------------------------------------------------------------------

void ctx_GDXComboBox::s_Layout() {
    const int w = Twips(width());
    // Both branches meet at 700 twips, where 700 - 415 = 285, so the box never gets narrower than
    // 285. A width of 167 pixels is 2505 twips: the box takes 2090 (139 pixels) and the icon
    // starts at 2190 (146 pixels).
    const int boxWidth = w < 700 ? 285 : w - 415;
    cbo_ComboBox->setGeometry(0, 0, Px(boxWidth), Px(315));
    img_State->move(Px(boxWidth + 100), img_State->y());
}

// The lock test comes before forwarding, so input swallowed by a locked box raises no Combo
// signals either. Tab and Backtab pass so that focus can still leave the box. Returning true keeps
// the event from the combo box.
bool ctx_GDXComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbo_ComboBox) {
        // A locked box keeps its choice: no drop-down, no keys but focus moves.
        if (m_Locked && IsUserInput(event->type())) {
            const bool tab = event->type() == QEvent::KeyPress &&
                             (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab ||
                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab);
            if (!tab) return true;
        }
        static const ForwardedEvents<ctx_GDXComboBox> kEvents{&ctx_GDXComboBox::ComboKeyDown,
                                                              &ctx_GDXComboBox::ComboKeyPress,
                                                              &ctx_GDXComboBox::ComboKeyUp,
                                                              nullptr,
                                                              nullptr,
                                                              nullptr,
                                                              &ctx_GDXComboBox::ComboDblClick,
                                                              &ctx_GDXComboBox::ComboGotFocus,
                                                              &ctx_GDXComboBox::ComboLostFocus};
        if (ForwardInputEvent(this, kEvents, event)) return true;
    }
    return ctx_EditFrame::eventFilter(watched, event);
}

}  // namespace hv::widgetpack
