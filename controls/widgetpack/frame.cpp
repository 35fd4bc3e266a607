/*
 * Implements the common base of the bound controls: their properties, the state icon beside the
 * main widget, and saving to and loading from a property bag. A setter typically stores the value,
 * announces it and then refreshes what depends on it: visibility, icon, enabled state or
 * appearance. Loading takes another path, assigning the members directly and refreshing once
 * through LoadRefresh. ctx_EditFrame adds a device value, edit states, colours and an undo menu,
 * and joins the base's icon and message logic through EditIconState and ShowEditStateMessage. The
 * refresh methods use m_main without a null test, so it must be set before they run.
 */
#include "controls/widgetpack/frame.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>

#include "controls/widgetpack/common.h"
#include "platform/forms/vb.h"

namespace hv::widgetpack {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kIconSize = 285;  // twips

// Sets three palette roles because widgets differ in the one they paint their background from:
// plain widgets use Window, entry fields Base and buttons Button.
void FillBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

}  // namespace

// ---- display frame --------------------------------------------------------------------------

ctx_BoundFrame::ctx_BoundFrame(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    img_State = new QLabel(this);
    img_State->setObjectName(QStringLiteral("img_State"));
    img_State->resize(Px(kIconSize), Px(kIconSize));
    img_State->setAlignment(Qt::AlignCenter);
    img_State->installEventFilter(this);
    img_State->hide();
    m_MessageHeader = QStringLiteral("GDX");
    m_MsgCfail = default_msg::Cfail();
    m_MsgDataNotAvailable = default_msg::DataNotAvailable();
    m_MsgDeviceTagNotFound = default_msg::DeviceTagNotFound();
}

// Message numbers start at 1, so n = 1 reads entry 0. Zero, negative numbers and numbers past the
// table give the text "ERROR_RETURNED".
QString ctx_BoundFrame::fc_GetMessageID(short n) const {
    if (n < 1 || n > static_cast<int>(m_messages.size())) return QStringLiteral("ERROR_RETURNED");
    return QString::fromLatin1(m_messages[n - 1].key);
}

// Writes through the table's pointer straight into the message member. Unlike the setMsg...
// setters it neither announces the change nor refreshes the tooltip, so a message already on
// display changes at the next s_UpdateStateIcon.
bool ctx_BoundFrame::fb_SetMessage(short n, const QString& text) {
    if (n < 1 || n > static_cast<int>(m_messages.size())) return false;
    *m_messages[n - 1].field = text;
    return true;
}

void ctx_BoundFrame::s_ChangeBackColor(int color) {
    const QColor c = OleColor(color, palette());
    FillBackground(this, c);
    // m_BackColorInner is optional: a control without such an inner widget leaves it null and only
    // the frame is coloured.
    if (m_BackColorInner) FillBackground(m_BackColorInner, c);
}

// Loads all or nothing. The current values are first written to a bag of their own, and if a key
// fails to read they are read back from it before the error is returned. This works only while
// ReadKeys and WriteKeys cover the same keys: a member that is read but not written would not be
// restored. The refresh runs only after success.
std::int32_t ctx_BoundFrame::ReadProperties(const PropertyBag& bag) {
    PropertyBag before;
    WriteProperties(before);
    BagReader r{bag};
    ReadKeys(r);
    if (r.error) {
        BagReader back{before};
        ReadKeys(back);
        return r.error;
    }
    LoadRefresh();
    return 0;
}

void ctx_BoundFrame::WriteProperties(PropertyBag& bag) const {
    BagWriter w{bag};
    WriteKeys(w);
}

void ctx_BoundFrame::SetDesignedSize(QSize size) {
    m_designedSize = size;
    resize(size);
    updateGeometry();
}

// Without a designed size the QWidget hint applies. Otherwise the designed size is the minimum and
// may grow with the content: at 100 by 20, a child at x = 90 that is 30 wide raises the width to
// 120.
QSize ctx_BoundFrame::sizeHint() const {
    if (!m_designedSize.isValid()) return QWidget::sizeHint();
    // A control the device rules out shows nothing and takes no room.
    if (m_DeviceTypeNotSupported || m_DeviceVerNotSupported) return {0, 0};
    QSize s = m_designedSize;
    if (m_hintFollowsContent)
        for (const QObject* o : children())
            if (const auto* w = qobject_cast<const QWidget*>(o); w && !w->isWindow())
                s = s.expandedTo(QSize(w->geometry().right() + 1, w->geometry().bottom() + 1));
    return s;
}

void ctx_BoundFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    s_Layout();
}

// The bag keys for the two version lists are shorter than the property names:
// "DeviceMinVerSupported" is stored for DeviceMinVersionSupported. WriteBindingKeys uses the same
// short keys, and the two must stay in step, defaults included.
void ctx_BoundFrame::ReadBindingKeys(BagReader& r) {
    m_DeviceTypeSupported = r.String("DeviceTypeSupported");
    m_DeviceMinVersionSupported = r.String("DeviceMinVerSupported");
    m_DeviceMaxVersionSupported = r.String("DeviceMaxVerSupported");
    m_DeviceTag = r.String("DeviceTag");
    m_DeviceTagNotFound = r.Bool("DeviceTagNotFound", false);
    m_DeviceVerNotSupported = r.Bool("DeviceVerNotSupported", false);
    m_DeviceTypeNotSupported = r.Bool("DeviceTypeNotSupported", false);
}

void ctx_BoundFrame::WriteBindingKeys(BagWriter& w) const {
    w.String("DeviceTypeSupported", m_DeviceTypeSupported);
    w.String("DeviceMinVerSupported", m_DeviceMinVersionSupported);
    w.String("DeviceMaxVerSupported", m_DeviceMaxVersionSupported);
    w.String("DeviceTag", m_DeviceTag);
    w.Bool("DeviceTagNotFound", m_DeviceTagNotFound, false);
    w.Bool("DeviceVerNotSupported", m_DeviceVerNotSupported, false);
    w.Bool("DeviceTypeNotSupported", m_DeviceTypeNotSupported, false);
}

// Goes through the setters, so each reset is announced and the visibility is brought up to date,
// which a load leaves to LoadRefresh.
void ctx_BoundFrame::InitBindingProperties() {
    setDeviceTypeSupported({});
    setDeviceMinVersionSupported({});
    setDeviceMaxVersionSupported({});
    setDeviceTag({});
    setDeviceTagNotFound(false);
    setDeviceVerNotSupported(false);
    setDeviceTypeNotSupported(false);
}

// Assigns the type and version without running their checks. The not-supported flags are the ones
// ReadBindingKeys took from the bag, and they stand until a setter changes them.
void ctx_BoundFrame::ReadClosingKeys(BagReader& r) {
    m_DeviceType = r.String("DeviceType");
    m_DeviceVersion = r.String("DeviceVersion");
    m_RegisterType = r.Long("RegisterType", HoldingRegister);
    m_EnableControl = r.Bool("EnableControl", true);
}

void ctx_BoundFrame::WriteClosingKeys(BagWriter& w) const {
    w.String("DeviceType", m_DeviceType);
    w.String("DeviceVersion", m_DeviceVersion);
    w.Long("RegisterType", m_RegisterType, HoldingRegister);
    w.Bool("EnableControl", m_EnableControl, true);
}

// The type is set before the version because the version check depends on the position the type
// check leaves behind.
void ctx_BoundFrame::InitClosingProperties() {
    setDeviceType({});
    setDeviceVersion({});
    setRegisterType(HoldingRegister);
    setEnableControl(true);
}

// The value is stored before Announce, so a listener that reads the property back gets the new
// one. CFailChanged comes last, when the icon already shows the new state.
void ctx_BoundFrame::setCFail(bool v) {
    m_CFail = v;
    Announce("CFail");
    s_UpdateStateIcon();
    CFailChanged();
}
void ctx_BoundFrame::setDataNotAvailable(bool v) {
    m_DataNotAvailable = v;
    Announce("DataNotAvailable");
    s_UpdateStateIcon();
}
void ctx_BoundFrame::setWaitingForData(bool v) {
    m_WaitingForData = v;
    Announce("WaitingForData");
    s_UpdateEnabledState();
}
// Only stores the list. It is compared when DeviceType is next set, so a host should give the
// supported types and versions before the device's own type and version.
void ctx_BoundFrame::setDeviceTypeSupported(const QString& v) {
    m_DeviceTypeSupported = v;
    Announce("DeviceTypeSupported");
}
void ctx_BoundFrame::setDeviceMinVersionSupported(const QString& v) {
    m_DeviceMinVersionSupported = v;
    Announce("DeviceMinVersionSupported");
}
void ctx_BoundFrame::setDeviceMaxVersionSupported(const QString& v) {
    m_DeviceMaxVersionSupported = v;
    Announce("DeviceMaxVersionSupported");
}
void ctx_BoundFrame::setDeviceTag(const QString& v) {
    m_DeviceTag = v;
    Announce("DeviceTag");
}
// Refreshes two things because a missing tag both shows its own icon and disables the main widget.
void ctx_BoundFrame::setDeviceTagNotFound(bool v) {
    m_DeviceTagNotFound = v;
    Announce("DeviceTagNotFound");
    s_UpdateStateIcon();
    s_UpdateEnabledState();
}
void ctx_BoundFrame::setDeviceVerNotSupported(bool v) {
    m_DeviceVerNotSupported = v;
    Announce("DeviceVerNotSupported");
    s_UpdateSupportVisibility();
}
void ctx_BoundFrame::setDeviceTypeNotSupported(bool v) {
    m_DeviceTypeNotSupported = v;
    Announce("DeviceTypeNotSupported");
    s_UpdateSupportVisibility();
}
// Refreshes the icon because the text may be the tooltip on display at this moment. The other
// message setters do so for the same reason.
void ctx_BoundFrame::setMsgCfail(const QString& v) {
    m_MsgCfail = v;
    Announce("MsgCfail");
    s_UpdateStateIcon();
}
void ctx_BoundFrame::setMsgDataNotAvailable(const QString& v) {
    m_MsgDataNotAvailable = v;
    Announce("MsgDataNotAvailable");
    s_UpdateStateIcon();
}
void ctx_BoundFrame::setMsgDeviceTagNotFound(const QString& v) {
    m_MsgDeviceTagNotFound = v;
    Announce("MsgDeviceTagNotFound");
    s_UpdateStateIcon();
}
void ctx_BoundFrame::setMsgDefault(const QString& v) {
    m_MsgDefault = v;
    Announce("MsgDefault");
    s_UpdateStateIcon();
}
// Takes effect at once only when switching off. After switching on, the icon appears the next time
// s_UpdateStateIcon runs with a state to show.
void ctx_BoundFrame::setIconEnable(bool v) {
    m_IconEnable = v;
    Announce("IconEnable");
    if (!v) img_State->hide();
}
void ctx_BoundFrame::setRegisterType(int v) {
    m_RegisterType = v;
    Announce("RegisterType");
    RegisterTypeChanged();
}
void ctx_BoundFrame::setDeviceType(const QString& v) {
    m_DeviceType = v;
    Announce("DeviceType");
    s_CheckDeviceType();
}
void ctx_BoundFrame::setDeviceVersion(const QString& v) {
    m_DeviceVersion = v;
    Announce("DeviceVersion");
    s_CheckDeviceVersion();
}
// Here the widgets are updated before the announcement, so a listener already finds the main
// widget in its new enabled state.
void ctx_BoundFrame::setEnableControl(bool v) {
    m_EnableControl = v;
    s_UpdateEnabledState();
    Announce("EnableControl");
}

// Keeps the position of the type in the supported list, -1 meaning not found, since
// s_CheckDeviceVersion looks up the version limits at that same position. The flag is set
// directly, without the announcement its setter would make.
void ctx_BoundFrame::s_CheckDeviceType() {
    m_TypePosition = gfi_GetDeviceTypeIndex(m_DeviceTypeSupported, m_DeviceType);
    m_DeviceTypeNotSupported = m_TypePosition == -1;
    s_UpdateSupportVisibility();
}

// Without a type position there are no limits to compare with, so the flag keeps its last value. A
// change of type does not run this check; the version has to be set again after it.
void ctx_BoundFrame::s_CheckDeviceVersion() {
    if (m_TypePosition >= 0)
        m_DeviceVerNotSupported =
            gfb_IsVersionNotSupported(m_DeviceMinVersionSupported, m_DeviceMaxVersionSupported,
                                      m_DeviceVersion, m_TypePosition);
    s_UpdateSupportVisibility();
}

// An unsupported control hides both its main widget and its icon. When support returns, only the
// main widget is shown here, and the icon waits for s_UpdateStateIcon. The layout is told because
// sizeHint switches between nothing and the real size.
void ctx_BoundFrame::s_UpdateSupportVisibility() {
    if (m_DeviceTypeNotSupported || m_DeviceVerNotSupported) {
        m_main->hide();
        img_State->hide();
    } else {
        m_main->show();
    }
    updateGeometry();
}

// Picks one state by rank: failure, missing tag, unavailable data, then whatever EditIconState
// reports. If failure and unavailable data are both set, picture 1 shows with the failure text,
// and clearing the failure brings up picture 2. ShowStateMessage repeats this order and must be
// changed with it, or a click would explain a different state from the one shown.
void ctx_BoundFrame::s_UpdateStateIcon() {
    // Leaves early so that setVisible below cannot bring back the icon of a control that is hidden
    // as unsupported.
    if (m_DeviceTypeNotSupported || m_DeviceVerNotSupported) return;
    std::optional<IconState> state;
    if (m_CFail)
        state = IconState{1, m_MsgCfail};
    else if (m_DeviceTagNotFound)
        state = IconState{3, m_MsgDeviceTagNotFound};
    else if (m_DataNotAvailable)
        state = IconState{2, m_MsgDataNotAvailable};
    else
        state = EditIconState();
    if (!state) {
        m_main->setToolTip(m_MsgDefault);
        img_State->hide();
        return;
    }
    // The tooltip is set even when the icon is switched off, so the state can still be read from
    // the main widget.
    m_main->setToolTip(state->tooltip);
    img_State->setPixmap(StatePicture(state->picture));
    img_State->setProperty("Picture", state->picture);
    // A host that takes the icon away shows its own: this one must not stay beside it.
    img_State->setVisible(m_IconEnable);
}

// Waiting for data outranks the rest and disables the icon as well. A missing tag or a
// switched-off control disables only the main widget and leaves the icon's enabled state as it
// was.
void ctx_BoundFrame::s_UpdateEnabledState() {
    if (m_WaitingForData) {
        m_main->setEnabled(false);
        img_State->setEnabled(false);
    } else if (m_DeviceTagNotFound || !m_EnableControl) {
        m_main->setEnabled(false);
    } else {
        m_main->setEnabled(true);
        img_State->setEnabled(true);
    }
}

void ctx_BoundFrame::ShowStateMessage() {
    if (m_CFail)
        ShowMessageBox(this, m_MessageHeader, m_MsgCfail + kCrLf, QMessageBox::Critical);
    else if (m_DeviceTagNotFound)
        ShowMessageBox(this, m_MessageHeader,
                       m_MsgDeviceTagNotFound + QStringLiteral(" : ") + kCrLf + m_DeviceTag,
                       QMessageBox::Information);
    else if (m_DataNotAvailable)
        ShowMessageBox(this, m_MessageHeader, m_MsgDataNotAvailable + kCrLf, QMessageBox::Warning);
    else
        ShowEditStateMessage();
}

// The signal is sent after ShowStateMessage returns, so a listener sees the state as the message
// left it, for example with DataChanged already cleared.
void ctx_BoundFrame::IconClicked() {
    ShowStateMessage();
    emit imgClick();
}

// The left release must be tested before the general case at the end, which swallows the remaining
// presses and releases on the icon and would otherwise take the click too. Events of other types
// go on to QWidget.
bool ctx_BoundFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == img_State) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            IconClicked();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            IconDoubleClicked();
            return true;
        }
        // The icon's own presses and releases are not the surface's (no pop-up menu).
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- edit frame -----------------------------------------------------------------------------

ctx_EditFrame::ctx_EditFrame(const QString& name, QWidget* parent, bool hasInvalidValue)
    : ctx_BoundFrame(name, parent), m_HasInvalidValue(hasInvalidValue) {
    mnu_Edit = new QMenu(QStringLiteral("Edit"), this);
    mnu_Edit->setObjectName(QStringLiteral("mnu_Edit"));
    mnu_UndoEdit = mnu_Edit->addAction(QStringLiteral("Undo Edit"));
    mnu_UndoEdit->setObjectName(QStringLiteral("mnu_UndoEdit"));
    connect(mnu_UndoEdit, &QAction::triggered, this, [this] { UndoEdit(); });
    m_MsgDataChanged = default_msg::DataChanged();
    m_MsgInvalidValue = default_msg::InvalidEntry();
}

// m_ValueGiven records that a value has arrived, which tells a real 0 from the initial 0. It is
// set before ApplyDeviceValue so that the code applying the value can rely on it.
void ctx_EditFrame::setDeviceValue(int v) {
    m_DeviceValue = v;
    m_ValueGiven = true;
    Announce("DeviceValue");
    ApplyDeviceValue();
}
void ctx_EditFrame::setDataModified(bool v) {
    m_DataModified = v;
    s_UpdateAppearance();
}
void ctx_EditFrame::setDataChanged(bool v) {
    m_DataChanged = v;
    Announce("DataChanged");
    s_UpdateStateIcon();
}
void ctx_EditFrame::setReadOnly(bool v) {
    m_ReadOnly = v;
    Announce("ReadOnly");
    s_UpdateAppearance();
}
void ctx_EditFrame::setMsgDataChanged(const QString& v) {
    m_MsgDataChanged = v;
    Announce("MsgDataChanged");
    s_UpdateStateIcon();
}
void ctx_EditFrame::setMsgInvalidValue(const QString& v) {
    m_MsgInvalidValue = v;
    Announce("MsgInvalidValue");
    s_UpdateStateIcon();
}

// Only setting the state is signalled, and a repeated true signals again. Clearing it is silent.
void ctx_EditFrame::SetInvalidValue(bool v) {
    m_InvalidValue = v;
    if (v) RaiseInvalidValueSetTrue();
}

// Failure overrides the text colour, weight and lock but not the background, which still follows
// editability and modification. An editable, modified entry without failure is yellow with bold
// normal-coloured text and unlocked; with failure the text turns red and the entry is locked.
ctx_EditFrame::Appearance ctx_EditFrame::AppearanceRule() const {
    const bool editable = Editable();
    const int back = !editable ? kButtonFace : m_DataModified ? kYellow : kWindowBackground;
    if (m_CFail) return {back, kRed, true, true};
    if (!editable) return {back, kButtonText, m_DataModified, true};
    return {back, kButtonText, m_DataModified, false};
}

// Passes an empty colour for the background, so only the text colour and weight of the rule are
// used. The lock is returned for the caller to carry out, as in ApplyEntryAppearance.
bool ctx_EditFrame::ApplyCaptionAppearance(QAbstractButton* button) const {
    const Appearance a = AppearanceRule();
    PaintLook(button, QColor(), OleColor(a.fore, palette()), a.bold);
    return a.locked;
}

bool ctx_EditFrame::ApplyEntryAppearance(QWidget* entry) const {
    const Appearance a = AppearanceRule();
    PaintLook(entry, OleColor(a.back, palette()), OleColor(a.fore, palette()), a.bold);
    return a.locked;
}

// Works in twips and converts to pixels when placing. The text is measured in the button's current
// font, so weight changes must be made first; LoadRefresh updates the appearance before the layout
// for this. A frame 300 high with a row of 285 leaves 7.5 above, which rounds half to even and
// gives 8. A frame lower than the row puts the button at 0 and the icon at 25.
void ctx_EditFrame::LayoutCaptionButton(QAbstractButton* button, int rowHeight, int iconDrop) {
    const QFontMetrics fm(button->font());
    // The text's width and the box's allowance, but never less than the style draws: its
    // indicator and spacing can be wider than the allowance, and the text's end would be cut.
    const int width =
        std::max(Px(Twips(fm.horizontalAdvance(button->text())) + 330), button->sizeHint().width());
    const int h = Twips(height());
    const bool centred = h >= rowHeight;
    const int top = centred ? static_cast<int>(forms::RoundHalfEven((h - rowHeight) / 2.0)) : 0;
    button->setGeometry(button->x(), Px(top), width, Px(rowHeight));
    img_State->move(button->x() + width + Px(100), Px(centred ? top + iconDrop : 25));
    // The button or icon may now reach further than before, and sizeHint can depend on where the
    // children end.
    updateGeometry();
}

// The first number is always 0 and the second is m_Reference, so a reference of 7 ends the text
// with " : 0 , 7".
QString ctx_EditFrame::DataChangedText() const {
    return m_MsgDataChanged + QStringLiteral(" : 0 , ") + QString::number(m_Reference);
}

// Asked only when none of the base's states applies. Changed data outranks an invalid value, and
// both use picture 2, so the tooltip is what tells them apart. An empty result hides the icon.
std::optional<ctx_BoundFrame::IconState> ctx_EditFrame::EditIconState() const {
    if (m_DataChanged) return IconState{2, DataChangedText()};
    if (m_HasInvalidValue && m_InvalidValue) return IconState{2, m_MsgInvalidValue};
    return std::nullopt;
}

// Showing the changed-data message also acknowledges it: the flag is cleared without an
// announcement and the icon refreshed, which may uncover an invalid value beneath. The
// invalid-value state stays set after its message. The result tells whether a message was shown.
bool ctx_EditFrame::ShowEditStateMessage() {
    if (m_DataChanged) {
        ShowMessageBox(this, m_MessageHeader, DataChangedText(), QMessageBox::Warning);
        m_DataChanged = false;
        s_UpdateStateIcon();
        return true;
    }
    if (m_HasInvalidValue && m_InvalidValue) {
        ShowMessageBox(this, m_MessageHeader, m_MsgInvalidValue + QStringLiteral("\r\n"),
                       QMessageBox::Warning);
        return true;
    }
    return false;
}

void ctx_EditFrame::PopupEditMenu(const QPoint& globalPos) {
    if (EditMenuAllowed()) mnu_Edit->popup(globalPos);
}

// The order defines the message numbers used by fc_GetMessageID and fb_SetMessage. The optional
// entry sits before the last one, so MSG_DEVICETAGNOTFOUND is number 6 with it and number 5
// without it.
void ctx_EditFrame::SetEditMessageTable(bool withInvalidValue) {
    std::vector<Message> table{{"MSG_CFAIL", &m_MsgCfail},
                               {"MSG_DATANOTAVAILABLE", &m_MsgDataNotAvailable},
                               {"MSG_DATACHANGED", &m_MsgDataChanged},
                               {"MSG_DEFAULT", &m_MsgDefault}};
    if (withInvalidValue) table.push_back({"MSG_INVALIDVALUE", &m_MsgInvalidValue});
    table.push_back({"MSG_DEVICETAGNOTFOUND", &m_MsgDeviceTagNotFound});
    SetMessageTable(std::move(table));
}

// Accepts an event of any type, so it can also be called from an event filter. The type test has
// to come before the cast to QMouseEvent.
void ctx_EditFrame::PopupEditMenuOnRightRelease(QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) PopupEditMenu(me->globalPosition().toPoint());
}

void ctx_EditFrame::mouseReleaseEvent(QMouseEvent* event) {
    PopupEditMenuOnRightRelease(event);
    QWidget::mouseReleaseEvent(event);
}

void ctx_EditFrame::LoadRefresh() {
    s_UpdateAppearance();
    s_UpdateEnabledState();
    s_Layout();
}

// Resets through the setters, so listeners hear of the defaults. The binding properties are reset
// before the closing ones because setting DeviceType checks it against the supported list, which
// must be empty by then.
void ctx_EditFrame::InitEditProperties() {
    setCFail(false);
    if (m_HasInvalidValue) m_InvalidValue = false;
    setDataModified(false);
    setWaitingForData(false);
    setDeviceValue(0);
    // setDeviceValue has just marked a value as given. The default 0 must not count as one, so the
    // mark is taken back after it.
    m_ValueGiven = false;
    setDataChanged(false);
    setDataNotAvailable(false);
    InitBindingProperties();
    setMsgCfail(default_msg::Cfail());
    setMsgDataChanged(default_msg::DataChanged());
    setMsgDataNotAvailable(default_msg::DataNotAvailable());
    if (m_HasInvalidValue) setMsgInvalidValue(default_msg::InvalidEntry());
    setMsgDeviceTagNotFound(default_msg::DeviceTagNotFound());
    setMsgDefault({});
    setIconEnable(true);
    setReadOnly(false);
    InitClosingProperties();
}

// Assigns members without setters, so nothing is announced and no refresh runs halfway through a
// load. The subclass's own keys are read last, when the shared values are already in place.
void ctx_EditFrame::ReadKeys(BagReader& r) {
    m_CFail = r.Bool("CFail", false);
    if (m_HasInvalidValue) m_InvalidValue = r.Bool("InvalidValue", false);
    m_DataModified = r.Bool("DataModified", false);
    m_WaitingForData = r.Bool("WaitingForData", false);
    m_DeviceValue = r.Long("DeviceValue", 0);
    m_OutputValue = r.Long("OutputValue", 0);
    m_DataChanged = r.Bool("DataChanged", false);
    m_DataNotAvailable = r.Bool("DataNotAvailable", false);
    ReadBindingKeys(r);
    m_MsgCfail = r.String("MsgCfail", default_msg::Cfail());
    m_MsgDataChanged = r.String("MsgDataChanged", default_msg::DataChanged());
    m_MsgDataNotAvailable = r.String("MsgDataNotAvailable", default_msg::DataNotAvailable());
    if (m_HasInvalidValue)
        m_MsgInvalidValue = r.String("MsgInvalidValue", m_MsgInvalidValueDefault);
    m_MsgDeviceTagNotFound = r.String("MsgDeviceTagNotFound", default_msg::DeviceTagNotFound());
    m_MsgDefault = r.String("MsgDefault");
    m_IconEnable = r.Bool("IconEnable", true);
    m_ReadOnly = r.Bool("ReadOnly", false);
    ReadClosingKeys(r);
    ReadOwnKeys(r);
}

// Mirrors ReadKeys key for key and default for default. A new property has to be added to both
// with the same name and default, since ReadProperties also relies on this pair to restore the old
// values after a failed load.
void ctx_EditFrame::WriteKeys(BagWriter& w) const {
    w.Bool("CFail", m_CFail, false);
    if (m_HasInvalidValue) w.Bool("InvalidValue", m_InvalidValue, false);
    w.Bool("DataModified", m_DataModified, false);
    w.Bool("WaitingForData", m_WaitingForData, false);
    w.Long("DeviceValue", m_DeviceValue, 0);
    w.Long("OutputValue", m_OutputValue, 0);
    w.Bool("DataChanged", m_DataChanged, false);
    w.Bool("DataNotAvailable", m_DataNotAvailable, false);
    WriteBindingKeys(w);
    w.String("MsgCfail", m_MsgCfail, default_msg::Cfail());
    w.String("MsgDataChanged", m_MsgDataChanged, default_msg::DataChanged());
    w.String("MsgDataNotAvailable", m_MsgDataNotAvailable, default_msg::DataNotAvailable());
    if (m_HasInvalidValue) w.String("MsgInvalidValue", m_MsgInvalidValue, m_MsgInvalidValueDefault);
    w.String("MsgDeviceTagNotFound", m_MsgDeviceTagNotFound, default_msg::DeviceTagNotFound());
    w.String("MsgDefault", m_MsgDefault);
    w.Bool("IconEnable", m_IconEnable, true);
    w.Bool("ReadOnly", m_ReadOnly, false);
    WriteClosingKeys(w);
    WriteOwnKeys(w);
}

}  // namespace hv::widgetpack
