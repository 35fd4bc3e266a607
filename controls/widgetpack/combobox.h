// ctx_GDXComboBox: one enumerated register chosen by its text from a drop-down list of
// entries (text, 32-bit value) that the host fills. The edit frame of frame.h keeps the
// device value apart from the offered one. A selection made from code (a take-over, a
// ModifiedValue write, Undo Edit) runs the selection handler as a user's choice does, also
// when the index does not change. UI thread only.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <QVariantList>

#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

class ctx_GDXComboBox : public ctx_EditFrame {
    Q_OBJECT
    Q_PROPERTY(bool InvalidValue READ InvalidValue)
    Q_PROPERTY(QString MsgInvalidValue READ MsgInvalidValue WRITE setMsgInvalidValue)
    Q_PROPERTY(QString SelectedText READ SelectedText)

public:
    explicit ctx_GDXComboBox(QWidget* parent = nullptr);

    void InitProperties() override;

    Q_INVOKABLE void AddEnumEntry(const QString& Identifier, int EnumEntryValue);
    Q_INVOKABLE void ClearEnumList();
    Q_INVOKABLE void RemoveEnumEntry(int EnumEntryValue);
    Q_INVOKABLE QString GetEnumEntryText(int EnumEntryValue) const;
    Q_INVOKABLE QStringList GetEnumEntries() const;
    Q_INVOKABLE QVariant GetEnumEntryValue(const QString& EnumText) const;
    Q_INVOKABLE QVariantList GetEnumEntryValueArray() const;
    Q_INVOKABLE QVariant GetEnumEntryCount() const;
    QString SelectedText() const;

signals:
    void InvalidValueSetTrue();
    void ComboChange();
    void ComboClick();
    void ComboDblClick();
    void ComboDropDown();
    void ComboGotFocus();
    void ComboKeyDown(short& KeyCode, short& Shift);
    void ComboKeyPress(short& KeyAscii);
    void ComboKeyUp(short& KeyCode, short& Shift);
    void ComboLostFocus();

protected:
    void ApplyDeviceValue() override;
    void ShowNoValue() override;
    void ApplyModifiedValue(int v) override;
    void UndoEdit() override;
    void s_UpdateAppearance() override;
    bool EditMenuAllowed() const override { return m_EnableControl && !m_Locked; }
    void RaiseInvalidValueSetTrue() override { emit InvalidValueSetTrue(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(int value) const;
    void FindEntry(int value);
    void SelectIndex(int index);
    void OnSelection();
    void s_Layout() override;

    QComboBox* cbo_ComboBox;
    bool m_Filling = false;
    bool m_Locked = false;
};

}  // namespace hv::widgetpack
