// ctx_GDXImage: a bit-field status register as one 16x16 picture (no bit set / any bit set,
// in a normal and an auxiliary set, or the frame's state pictures). img_State is both the
// status icon and the main inner control; a click explains the value from a table of bit
// entries that the host fills. Stands on the display frame of frame.h with its own icon,
// enabled-state and click rules. UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

// The host runtime's error for an entry position outside the bit-entry table.
inline constexpr std::int32_t kErrSubscriptOutOfRange = 9;

class ctx_GDXImage : public ctx_BoundFrame {
    Q_OBJECT
    Q_PROPERTY(int DeviceValue READ DeviceValue WRITE setDeviceValue)
    Q_PROPERTY(bool WaitingForData READ WaitingForData WRITE setWaitingForData)
    Q_PROPERTY(QString MsgStatusNotOK READ MsgStatusNotOK WRITE setMsgStatusNotOK)
    Q_PROPERTY(QString MsgStatusOK READ MsgStatusOK WRITE setMsgStatusOK)
    Q_PROPERTY(QString StatusText READ StatusText WRITE setStatusText)
    Q_PROPERTY(QString MsgUndefined READ MsgUndefined WRITE setMsgUndefined)
    Q_PROPERTY(QString MsgBit READ MsgBit WRITE setMsgBit)
    Q_PROPERTY(bool UseAuxIcon READ UseAuxIcon WRITE setUseAuxIcon)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)

public:
    explicit ctx_GDXImage(QWidget* parent = nullptr);

    void InitProperties() override;

    int DeviceValue() const { return m_DeviceValue; }
    void setDeviceValue(int v);
    // Unlike the other controls, a pending read has a picture of its own.
    void setWaitingForData(bool v);
    QString MsgStatusNotOK() const { return m_MsgStatusNotOK; }
    void setMsgStatusNotOK(const QString& v);
    QString MsgStatusOK() const { return m_MsgStatusOK; }
    void setMsgStatusOK(const QString& v);
    QString StatusText() const { return m_StatusText; }
    void setStatusText(const QString& v);
    QString MsgUndefined() const { return m_MsgUndefined; }
    void setMsgUndefined(const QString& v) { m_MsgUndefined = v; }
    QString MsgBit() const { return m_MsgBit; }
    void setMsgBit(const QString& v) { m_MsgBit = v; }
    bool UseAuxIcon() const { return m_UseAuxIcon; }
    void setUseAuxIcon(bool v);
    bool ReadOnly() const { return m_ReadOnly; }
    void setReadOnly(bool v) { m_ReadOnly = v; }

    // The bit-entry table: MaxEntries sets the entry count and, for a count above 0, creates
    // the table anew with that many empty entries; AddBitFieldEntry fills position Index.
    // AddBitFieldEntry returns 0, or kErrSubscriptOutOfRange (nothing stored) for a position
    // the table does not have.
    Q_INVOKABLE void MaxEntries(short MaxCount);
    Q_INVOKABLE int AddBitFieldEntry(const QString& Identifier, short BitFieldEntryValue,
                                     short Index);

    // The text of the last click explanation of a non-zero value.
    QString DetailText() const { return m_Detail; }

signals:
    void imageClick();
    void imageDblClick();
    void imageMouseDown(short Button, short Shift, float X, float Y);
    void imageMouseMove(short Button, short Shift, float X, float Y);
    void imageMouseUp(short Button, short Shift, float X, float Y);

protected:
    void s_UpdateStateIcon() override;
    void s_UpdateEnabledState() override;
    void IconClicked() override;
    void IconDoubleClicked() override { emit imageDblClick(); }
    void ReadKeys(BagReader& r) override;
    void WriteKeys(BagWriter& w) const override;
    void LoadRefresh() override { s_UpdateEnabledState(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void s_Layout() override;
    void ShowExplanation();
    QString BitLine(int bit) const;

    std::int32_t m_DeviceValue = 0;
    QString m_MsgStatusNotOK, m_MsgStatusOK, m_MsgUndefined, m_MsgBit, m_StatusText;
    // The explanation has storage of its own, so that the persisted MsgStatusNotOK keeps the
    // host's text.
    QString m_Detail;
    bool m_UseAuxIcon = false, m_ReadOnly = false;
    std::vector<QString> m_EntryTexts;
    std::vector<short> m_EntryBits;
    short m_EntryCount = 0;
};

}  // namespace hv::widgetpack
