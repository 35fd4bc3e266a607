// ctx_GDXListBox: a whole bit-field register as a list of named bits with check boxes; an
// item is checked when its bit is set. The user's toggles compose OutputValue; bits that no
// item stands for keep their value. Item values are bit numbers (bit 31 the sign bit; no
// bit outside 0-31). UI thread only.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QVariantList>

#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

class ctx_GDXListBox : public ctx_EditFrame {
    Q_OBJECT
    Q_PROPERTY(bool InvalidValue READ InvalidValue)
    Q_PROPERTY(QString MsgInvalidValue READ MsgInvalidValue WRITE setMsgInvalidValue)
    Q_PROPERTY(short SelCount READ SelCount)

public:
    explicit ctx_GDXListBox(QWidget* parent = nullptr);

    void InitProperties() override;

    Q_INVOKABLE void AddBitFieldEntry(const QString& Identifier, short BitFieldEntryValue);
    Q_INVOKABLE void ClearBitFieldList();
    Q_INVOKABLE void RemoveBitFieldEntry(short BitFieldEntryValue);
    Q_INVOKABLE QString GetBitFieldEntryText(short BitFieldEntryValue) const;
    Q_INVOKABLE QStringList GetBitFieldEntries() const;
    Q_INVOKABLE QVariant GetBitFieldEntryValue(const QString& BitFieldText) const;
    Q_INVOKABLE QVariantList GetBitFieldEntryValueArray() const;
    Q_INVOKABLE QVariant GetBitFieldEntryCount() const;
    short SelCount() const;

signals:
    // Declared for the host; the list box never sets InvalidValue.
    void InvalidValueSetTrue();
    void ListClick();
    void ListDblClick();
    void ListGotFocus();
    void ListKeyDown(short& KeyCode, short& Shift);
    void ListKeyPress(short& KeyAscii);
    void ListKeyUp(short& KeyCode, short& Shift);
    void ListLostFocus();
    void ListMouseDown(short Button, short Shift, float X, float Y);
    void ListMouseMove(short Button, short Shift, float X, float Y);
    void ListMouseUp(short Button, short Shift, float X, float Y);
    void ListScroll();

protected:
    void ApplyDeviceValue() override;
    void ApplyModifiedValue(int v) override;
    void UndoEdit() override;
    void s_UpdateAppearance() override;
    bool EditMenuAllowed() const override { return m_EnableControl && !m_Locked; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(short bit) const;
    std::int32_t ItemMask(int row) const;
    void SetChecks(std::int32_t value);
    void OnItemToggled(QListWidgetItem* item);
    void s_Layout() override;

    QListWidget* lst_ListBox;
    bool m_Locked = false;
    bool m_SettingChecks = false;  // the control's own check changes are no user's click
};

}  // namespace hv::widgetpack
