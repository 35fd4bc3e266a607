// The two frames that widgetpack's bound controls stand on, written once.
//
// ctx_BoundFrame, the display frame of every bound control (label, combo box, list box, check
// box, option button, up-down, slider, image, and the text box):
//   - binding properties (DeviceTag, RegisterType, DeviceType, DeviceVersion and the supported
//     type and version lists); setting DeviceType runs the type check, DeviceVersion the
//     version check, and an unsupported device hides the main inner control and img_State;
//   - the state flags the host pushes after each read (CFail, DataNotAvailable,
//     WaitingForData, DeviceTagNotFound) and their texts (MsgCfail, ...);
//   - the status icon img_State (a QLabel carrying the picture and, as the dynamic property
//     "Picture", its position 1-8 in the image list), the tooltip on the main inner control,
//     and the message box of a click on the icon, followed by imgClick;
//   - the numbered message table (fi_GetMaxMessage, fc_GetMessageID, fb_SetMessage);
//   - the announcement of every property change as PropertyChanged(name).
// ctx_EditFrame adds, for the editable controls, the value taken over from the device
// (DeviceValue, 32-bit) apart from the value offered for storing (OutputValue, read only by
// name: a write gives 383), the reference value, DataModified, DataChanged, ReadOnly, the
// invalid-value state, the pop-up menu mnu_Edit with "Undo Edit", the appearance rule and
// the two edit states of the icon (data changed, invalid value).
//
// A control derives from one of them and
//   - names its main inner control with SetMainControl and its message table with
//     SetMessageTable (numbers from 1; 1 is always "MSG_CFAIL", 4 "MSG_DEFAULT");
//   - declares the Q_PROPERTYs of its own (and InvalidValue/MsgInvalidValue where it has an
//     invalid-value state, backed by the protected fields below);
//   - implements ApplyDeviceValue, ApplyModifiedValue, UndoEdit and s_UpdateAppearance
//     (editable controls), and overrides the hooks where its Part differs;
//   - implements s_Layout (run on every resize) and persistence: an editable control adds
//     only ReadOwnKeys/WriteOwnKeys (its keys after the common ones, which the edit frame
//     reads and writes in their order); a display-only control writes ReadKeys/WriteKeys with
//     ReadBindingKeys/ReadClosingKeys and its LoadRefresh. ReadProperties loads a bag whole
//     or, on a value that does not convert, not at all.
// The image control replaces s_UpdateStateIcon, s_UpdateEnabledState and IconClicked /
// IconDoubleClicked (its imageClick events) and keeps a ReadOnly of its own. The text box
// stands on the display frame with its own edit logic and persistence, and takes its units
// and limits from the numeric controls' NumericUnits (numericframe.h).
// A numeric control (up-down, slider) whose values are not 32-bit integers redeclares
// DeviceValue, OutputValue and ModifiedValue in its own class; Qt resolves a property name
// to the most derived declaration.
// UI thread only; every instance on a thread shares the one image list.
#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/propertybag.h"

namespace hv::widgetpack {

// The main inner control's key, mouse and focus events as a control forwards them under its
// own prefix (ComboKeyDown, CheckMouseUp, ...): member pointers to the control's signals, any
// of them null where the control has no such event.
template <class C>
struct ForwardedEvents {
    void (C::*keyDown)(short& KeyCode, short& Shift) = nullptr;
    void (C::*keyPress)(short& KeyAscii) = nullptr;
    void (C::*keyUp)(short& KeyCode, short& Shift) = nullptr;
    void (C::*mouseDown)(short Button, short Shift, float X, float Y) = nullptr;
    void (C::*mouseMove)(short Button, short Shift, float X, float Y) = nullptr;
    void (C::*mouseUp)(short Button, short Shift, float X, float Y) = nullptr;
    void (C::*dblClick)() = nullptr;
    void (C::*gotFocus)() = nullptr;
    void (C::*lostFocus)() = nullptr;
};

// Raises the signal that `e` stands for. True when a key handler took the key (set KeyCode
// or KeyAscii to 0), so the inner control must not see it.
template <class C>
bool ForwardInputEvent(C* self, const ForwardedEvents<C>& s, QEvent* e);

// The texts of the state messages until a page gives its own: those of a new control, and the
// defaults of a saved control's keys.
namespace default_msg {
inline QString Cfail() {
    return QStringLiteral("Communication Failure !");
}
inline QString DataChanged() {
    return QStringLiteral("Data Changed by other user ");
}
inline QString DataNotAvailable() {
    return QStringLiteral("Data Not Available");
}
inline QString DeviceTagNotFound() {
    return QStringLiteral("Identifier Look Up Failed");
}
inline QString InvalidEntry() {
    return QStringLiteral("Invalid Entry");
}
}  // namespace default_msg

class ctx_BoundFrame : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool CFail READ CFail WRITE setCFail)
    Q_PROPERTY(bool DataNotAvailable READ DataNotAvailable WRITE setDataNotAvailable)
    Q_PROPERTY(bool WaitingForData READ WaitingForData WRITE setWaitingForData)
    Q_PROPERTY(QString DeviceTypeSupported READ DeviceTypeSupported WRITE setDeviceTypeSupported)
    Q_PROPERTY(QString DeviceMinVersionSupported READ DeviceMinVersionSupported WRITE
                   setDeviceMinVersionSupported)
    Q_PROPERTY(QString DeviceMaxVersionSupported READ DeviceMaxVersionSupported WRITE
                   setDeviceMaxVersionSupported)
    Q_PROPERTY(QString DeviceTag READ DeviceTag WRITE setDeviceTag)
    Q_PROPERTY(bool DeviceTagNotFound READ DeviceTagNotFound WRITE setDeviceTagNotFound)
    Q_PROPERTY(bool DeviceVerNotSupported READ DeviceVerNotSupported WRITE setDeviceVerNotSupported)
    Q_PROPERTY(
        bool DeviceTypeNotSupported READ DeviceTypeNotSupported WRITE setDeviceTypeNotSupported)
    Q_PROPERTY(QString MsgCfail READ MsgCfail WRITE setMsgCfail)
    Q_PROPERTY(QString MsgDataNotAvailable READ MsgDataNotAvailable WRITE setMsgDataNotAvailable)
    Q_PROPERTY(QString MsgDeviceTagNotFound READ MsgDeviceTagNotFound WRITE setMsgDeviceTagNotFound)
    Q_PROPERTY(QString MsgDefault READ MsgDefault WRITE setMsgDefault)
    Q_PROPERTY(bool IconEnable READ IconEnable WRITE setIconEnable)
    Q_PROPERTY(int RegisterType READ RegisterType WRITE setRegisterType)
    Q_PROPERTY(QString DeviceType READ DeviceType WRITE setDeviceType)
    Q_PROPERTY(QString DeviceVersion READ DeviceVersion WRITE setDeviceVersion)
    Q_PROPERTY(bool EnableControl READ EnableControl WRITE setEnableControl)
    Q_PROPERTY(QString MessageHeader READ MessageHeader WRITE setMessageHeader)

public:
    enum REGISTER_TYPE { HoldingRegister = 0, InputRegister = 1 };
    Q_ENUM(REGISTER_TYPE)

    Q_INVOKABLE short fi_GetMaxMessage() const { return static_cast<short>(m_messages.size()); }
    Q_INVOKABLE QString fc_GetMessageID(short i_MessageNumber) const;
    Q_INVOKABLE bool fb_SetMessage(short i_MessageNumber, const QString& c_MessageString);
    Q_INVOKABLE void s_ChangeBackColor(int l_ColorValue);

    // Layouts give a control at least the size its constructor gives it, widened to the
    // caption and icon of a control whose inner controls keep their own size; a control the
    // device type or version rules out takes no room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The host's life cycle (creation is the constructor): a new control placed on a form,
    // and the property bag. ReadProperties returns 0, or kErrTypeMismatch / kErrOverflow
    // for a value that does not convert; the control is then left as it was.
    virtual void InitProperties() = 0;
    virtual std::int32_t ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    bool CFail() const { return m_CFail; }
    void setCFail(bool v);
    bool DataNotAvailable() const { return m_DataNotAvailable; }
    void setDataNotAvailable(bool v);
    bool WaitingForData() const { return m_WaitingForData; }
    void setWaitingForData(bool v);
    QString DeviceTypeSupported() const { return m_DeviceTypeSupported; }
    void setDeviceTypeSupported(const QString& v);
    QString DeviceMinVersionSupported() const { return m_DeviceMinVersionSupported; }
    void setDeviceMinVersionSupported(const QString& v);
    QString DeviceMaxVersionSupported() const { return m_DeviceMaxVersionSupported; }
    void setDeviceMaxVersionSupported(const QString& v);
    QString DeviceTag() const { return m_DeviceTag; }
    void setDeviceTag(const QString& v);
    bool DeviceTagNotFound() const { return m_DeviceTagNotFound; }
    void setDeviceTagNotFound(bool v);
    bool DeviceVerNotSupported() const { return m_DeviceVerNotSupported; }
    void setDeviceVerNotSupported(bool v);
    bool DeviceTypeNotSupported() const { return m_DeviceTypeNotSupported; }
    void setDeviceTypeNotSupported(bool v);
    QString MsgCfail() const { return m_MsgCfail; }
    void setMsgCfail(const QString& v);
    QString MsgDataNotAvailable() const { return m_MsgDataNotAvailable; }
    void setMsgDataNotAvailable(const QString& v);
    QString MsgDeviceTagNotFound() const { return m_MsgDeviceTagNotFound; }
    void setMsgDeviceTagNotFound(const QString& v);
    QString MsgDefault() const { return m_MsgDefault; }
    void setMsgDefault(const QString& v);
    bool IconEnable() const { return m_IconEnable; }
    void setIconEnable(bool v);
    int RegisterType() const { return m_RegisterType; }
    void setRegisterType(int v);
    QString DeviceType() const { return m_DeviceType; }
    void setDeviceType(const QString& v);
    QString DeviceVersion() const { return m_DeviceVersion; }
    void setDeviceVersion(const QString& v);
    bool EnableControl() const { return m_EnableControl; }
    void setEnableControl(bool v);
    QString MessageHeader() const { return m_MessageHeader; }
    void setMessageHeader(const QString& v) { m_MessageHeader = v; }

signals:
    // The host's property-changed notification, by the property's name.
    void PropertyChanged(const QString& name);
    // Declared for the host; no operation raises them.
    void DeviceVerNotSupportedSetTrue();
    void DeviceTypeNotSupportedSetTrue();
    void imgClick();
    void imgDblClick();

protected:
    ctx_BoundFrame(const QString& name, QWidget* parent);

    struct Message {
        const char* key;
        QString* field;
    };
    void SetMessageTable(std::vector<Message> table) { m_messages = std::move(table); }
    // The control's main inner control: it carries the tooltip and is hidden, enabled and
    // disabled by the frame's rules.
    void SetMainControl(QWidget* w) { m_main = w; }
    QWidget* MainControl() const { return m_main; }

    void Announce(const char* name) { emit PropertyChanged(QString::fromLatin1(name)); }

    // The control's own size (pixels), which it takes now and offers to layouts.
    void SetDesignedSize(QSize size);
    // For a control whose caption sets the width of its inner controls: the hint also covers
    // every inner control where it stands. Its s_Layout calls updateGeometry.
    void SetHintFollowsContent() { m_hintFollowsContent = true; }

    // The frames' procedures, run by the setters as the frames specify.
    void s_CheckDeviceType();
    void s_CheckDeviceVersion();
    virtual void s_UpdateSupportVisibility();
    // The image control replaces the icon, enabled-state and click rules with its own.
    virtual void s_UpdateStateIcon();
    virtual void s_UpdateEnabledState();
    // A click on img_State: the state's message box, then imgClick; a double click raises
    // imgDblClick.
    virtual void IconClicked();
    virtual void IconDoubleClicked() { emit imgDblClick(); }

    // Hooks. A state of the control's own in rule 5 of the icon (picture and tooltip).
    struct IconState {
        int picture;
        QString tooltip;
    };
    virtual std::optional<IconState> EditIconState() const { return std::nullopt; }
    // Rule 4 of the icon click: shows the edit state's message box; false when none holds.
    virtual bool ShowEditStateMessage() { return false; }
    // After CFail is stored, announced and the icon refreshed.
    virtual void CFailChanged() {}
    // After RegisterType is stored and announced.
    virtual void RegisterTypeChanged() {}

    // Persistence: the control's keys in its order; the load refresh after reading.
    virtual void ReadKeys(BagReader& r) = 0;
    virtual void WriteKeys(BagWriter& w) const = 0;
    virtual void LoadRefresh() = 0;
    // Places the inner controls; runs on every resize.
    virtual void s_Layout() = 0;
    void resizeEvent(QResizeEvent* event) override;
    // The binding keys (DeviceTypeSupported ... DeviceTypeNotSupported) and the closing keys
    // (DeviceType, DeviceVersion, RegisterType, EnableControl), common to every control.
    void ReadBindingKeys(BagReader& r);
    void WriteBindingKeys(BagWriter& w) const;
    void ReadClosingKeys(BagReader& r);
    void WriteClosingKeys(BagWriter& w) const;
    // The new-control values of the same properties, through their setters.
    void InitBindingProperties();
    void InitClosingProperties();

    QLabel* img_State;
    // The inner control that s_ChangeBackColor colours besides the surface, where the
    // control's Part names one.
    QWidget* m_BackColorInner = nullptr;

    bool m_CFail = false, m_DataNotAvailable = false, m_WaitingForData = false;
    QString m_DeviceTypeSupported, m_DeviceMinVersionSupported, m_DeviceMaxVersionSupported;
    QString m_DeviceTag;
    bool m_DeviceTagNotFound = false, m_DeviceVerNotSupported = false;
    bool m_DeviceTypeNotSupported = false;
    QString m_MsgCfail, m_MsgDataNotAvailable, m_MsgDeviceTagNotFound, m_MsgDefault;
    bool m_IconEnable = true;
    int m_RegisterType = HoldingRegister;
    QString m_DeviceType, m_DeviceVersion;
    bool m_EnableControl = true;
    QString m_MessageHeader;
    std::int16_t m_TypePosition = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void ShowStateMessage();

private:
    QWidget* m_main = nullptr;
    std::vector<Message> m_messages;
    QSize m_designedSize;
    bool m_hintFollowsContent = false;
};

class ctx_EditFrame : public ctx_BoundFrame {
    Q_OBJECT
    Q_PROPERTY(int DeviceValue READ DeviceValue WRITE setDeviceValue)
    Q_PROPERTY(int OutputValue READ OutputValue)
    Q_PROPERTY(int ModifiedValue READ OutputValue WRITE setModifiedValue)
    Q_PROPERTY(bool DataModified READ DataModified WRITE setDataModified)
    Q_PROPERTY(bool DataChanged READ DataChanged WRITE setDataChanged)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString MsgDataChanged READ MsgDataChanged WRITE setMsgDataChanged)

public:
    int DeviceValue() const { return m_DeviceValue; }
    void setDeviceValue(int v);
    int OutputValue() const { return m_OutputValue; }
    void setModifiedValue(int v) { ApplyModifiedValue(v); }
    bool DataModified() const { return m_DataModified; }
    void setDataModified(bool v);
    bool DataChanged() const { return m_DataChanged; }
    void setDataChanged(bool v);
    bool ReadOnly() const { return m_ReadOnly; }
    void setReadOnly(bool v);
    QString MsgDataChanged() const { return m_MsgDataChanged; }
    void setMsgDataChanged(const QString& v);
    // Backs MsgInvalidValue of the controls that have an invalid-value state.
    QString MsgInvalidValue() const { return m_MsgInvalidValue; }
    void setMsgInvalidValue(const QString& v);
    bool InvalidValue() const { return m_InvalidValue; }

    // The pop-up menu's "Undo Edit", also reachable by name for the host's Edit menu.
    Q_INVOKABLE void s_UndoEdit() { UndoEdit(); }

signals:
    void DataModifiedSetTrue();
    void OutputValueChange();
    // Declared for the host; no operation raises it.
    void DataChangedSetTrue();

protected:
    ctx_EditFrame(const QString& name, QWidget* parent, bool hasInvalidValue);

    // The appearance rule of the editable controls, colours as OLE colours.
    struct Appearance {
        int back, fore;
        bool bold, locked;
    };
    Appearance AppearanceRule() const;
    // A captioned button's share of the rule (check box, option button): text colour and
    // weight, never the background. Returns the lock.
    bool ApplyCaptionAppearance(QAbstractButton* button) const;
    // An entry's share (combo, list, up-down box): background and text colour and weight,
    // painted as PaintLook paints every kind of control. Returns the lock.
    bool ApplyEntryAppearance(QWidget* entry) const;
    // A captioned button's layout: its caption's width plus 330 twips, centred when the
    // control is at least `rowHeight` high (else at the top), the icon 100 to its right and
    // `iconDrop` below its top (25 below the control's top for a low control).
    void LayoutCaptionButton(QAbstractButton* button, int rowHeight, int iconDrop);
    bool Editable() const { return !m_ReadOnly && m_RegisterType != InputRegister; }

    // After DeviceValue is stored and announced.
    virtual void ApplyDeviceValue() = 0;
    virtual void ApplyModifiedValue(int v) = 0;
    virtual void UndoEdit() = 0;
    virtual void s_UpdateAppearance() = 0;
    // True when the pop-up menu may open (EnableControl and the control's lock).
    virtual bool EditMenuAllowed() const = 0;
    // The data-changed text: MsgDataChanged, " : ", the second number, " , ", the reference.
    virtual QString DataChangedText() const;

    void SetOutputValue(int v) {
        m_OutputValue = v;
        emit OutputValueChange();
    }
    void SetInvalidValue(bool v);  // True raises InvalidValueSetTrue through the control
    virtual void RaiseInvalidValueSetTrue() {}
    void PopupEditMenu(const QPoint& globalPos);
    // The editable controls' message table: "MSG_CFAIL", "MSG_DATANOTAVAILABLE",
    // "MSG_DATACHANGED", "MSG_DEFAULT", ["MSG_INVALIDVALUE",] "MSG_DEVICETAGNOTFOUND".
    void SetEditMessageTable(bool withInvalidValue);
    // A right-button release, on the surface or an inner control, pops up the edit menu.
    void PopupEditMenuOnRightRelease(QEvent* event);
    void mouseReleaseEvent(QMouseEvent* event) override;

    std::optional<IconState> EditIconState() const override;
    bool ShowEditStateMessage() override;
    void CFailChanged() override {
        // A failed read of a control that never had a value shows none rather than its default.
        if (CFail() && !m_ValueGiven && !m_DataModified) ShowNoValue();
        s_UpdateAppearance();
    }
    // Shows no value (a combo box no entry); the controls whose default reads as no value keep
    // it.
    virtual void ShowNoValue() {}
    // The editable controls' load refresh: appearance, enabled state, layout.
    void LoadRefresh() override;
    void RegisterTypeChanged() override { s_UpdateAppearance(); }

    // The editable controls' keys, in their order:
    // CFail, [InvalidValue], DataModified, WaitingForData, DeviceValue, OutputValue,
    // DataChanged, DataNotAvailable, the binding keys, MsgCfail, MsgDataChanged,
    // MsgDataNotAvailable, [MsgInvalidValue], MsgDeviceTagNotFound, MsgDefault, IconEnable,
    // ReadOnly, DeviceType, DeviceVersion, RegisterType, EnableControl. The control's own
    // keys follow.
    void ReadKeys(BagReader& r) override;
    void WriteKeys(BagWriter& w) const override;
    // The editable controls' common new-control values through the setters, in their order;
    // the control's own follow.
    void InitEditProperties();
    virtual void ReadOwnKeys(BagReader&) {}
    virtual void WriteOwnKeys(BagWriter&) const {}
    QString m_MsgInvalidValueDefault = QStringLiteral("Invalid Value from Device");

    QMenu* mnu_Edit;
    QAction* mnu_UndoEdit;

    std::int32_t m_DeviceValue = 0, m_OutputValue = 0, m_Reference = 0;
    bool m_ValueGiven = false;  // a device value set since the new-instance defaults
    bool m_DataModified = false, m_DataChanged = false, m_ReadOnly = false;
    bool m_InvalidValue = false;
    QString m_MsgDataChanged, m_MsgInvalidValue;
    const bool m_HasInvalidValue;
};

template <class C>
bool ForwardInputEvent(C* self, const ForwardedEvents<C>& s, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(e);
            short code = KeyCode(ke->key());
            short shift = ShiftMask(ke->modifiers());
            const bool known = code != 0;
            if (e->type() == QEvent::KeyRelease) {
                if (s.keyUp) emit(self->*s.keyUp)(code, shift);
                return known && code == 0;
            }
            if (s.keyDown) emit(self->*s.keyDown)(code, shift);
            if (known && code == 0) return true;
            const QString text = ke->text();
            if (s.keyPress && text.size() == 1 && text[0].isPrint()) {
                short ascii = static_cast<short>(text[0].unicode());
                emit(self->*s.keyPress)(ascii);
                return ascii == 0;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            const bool move = e->type() == QEvent::MouseMove;
            const short button = move ? MouseButton(me->buttons()) : MouseButton(me->button());
            auto signal = move                                    ? s.mouseMove
                          : e->type() == QEvent::MouseButtonPress ? s.mouseDown
                                                                  : s.mouseUp;
            if (signal)
                emit(self->*signal)(button, ShiftMask(me->modifiers()),
                                    static_cast<float>(Twips(me->position().x())),
                                    static_cast<float>(Twips(me->position().y())));
            return false;
        }
        case QEvent::MouseButtonDblClick:
            if (s.dblClick) emit(self->*s.dblClick)();
            return false;
        case QEvent::FocusIn:
            if (s.gotFocus) emit(self->*s.gotFocus)();
            return false;
        case QEvent::FocusOut:
            if (s.lostFocus) emit(self->*s.lostFocus)();
            return false;
        default:
            return false;
    }
}

}  // namespace hv::widgetpack
