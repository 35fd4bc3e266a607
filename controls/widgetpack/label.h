// ctx_GDXLabel: one register shown as a line of text (the caption lbl_Label) with the status
// icon to its right; red and bold under communication failure. The display frame of
// frame.h does everything else. UI thread only.
#pragma once

#include <QLabel>

#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

class ctx_GDXLabel : public ctx_BoundFrame {
    Q_OBJECT
    Q_PROPERTY(QString DeviceValue READ DeviceValue WRITE setDeviceValue)
    Q_PROPERTY(QString LabelCaption READ LabelCaption WRITE setLabelCaption)
    Q_PROPERTY(bool LabelFontItalic READ LabelFontItalic WRITE setLabelFontItalic)
    Q_PROPERTY(bool LabelFontBold READ LabelFontBold WRITE setLabelFontBold)

public:
    explicit ctx_GDXLabel(QWidget* parent = nullptr);

    void InitProperties() override;

    QString DeviceValue() const { return m_DeviceValue; }
    void setDeviceValue(const QString& v);
    QString LabelCaption() const { return lbl_Label->text(); }
    void setLabelCaption(const QString& v);
    bool LabelFontItalic() const { return lbl_Label->font().italic(); }
    void setLabelFontItalic(bool v);
    bool LabelFontBold() const { return lbl_Label->font().bold(); }
    void setLabelFontBold(bool v);

signals:
    void labelChange();
    void labelClick();
    void labelDblClick();
    void labelMouseDown(short Button, short Shift, float X, float Y);
    void labelMouseMove(short Button, short Shift, float X, float Y);
    void labelMouseUp(short Button, short Shift, float X, float Y);

protected:
    void CFailChanged() override { s_SetCFailStyle(); }
    void ReadKeys(BagReader& r) override;
    void WriteKeys(BagWriter& w) const override;
    void LoadRefresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCaption(const QString& text);
    void s_SetCFailStyle();
    void s_Layout() override;

    QLabel* lbl_Label;
    QString m_DeviceValue;
};

}  // namespace hv::widgetpack
