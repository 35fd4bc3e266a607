// Three small drawing controls of gdx: the analog-output bar graph (a percentage as a filled
// bar with its value over it), the warning box (an orange "WARNING" strip above a white text
// area) and the framed information text. Geometry is kept in twips (15 to a pixel); they have
// no device binding, show no messages and report no errors. The two label controls keep their
// Caption (and BorderWidth) in a form's property bag. UI thread only.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "controls/widgetpack/propertybag.h"
#include "gdx/pages/guided/ctl_tank.h"

namespace gdx::pages {

class ctl_AOutBargraph : public QWidget {
    Q_OBJECT
public:
    explicit ctl_AOutBargraph(QWidget* parent = nullptr);

    // A value equal to the stored one does nothing.
    void setPercentValue(float percent);

    // The drawing as it stands.
    const TwipRect& shp_Frame() const { return m_frame; }
    const TwipRect& shp_Fill() const { return m_fill; }
    const TwipLine& line_Top() const { return m_top; }
    const TwipLine& line_Bottom() const { return m_bottom; }
    QLabel* lbl_Percent() const { return m_percentLabel; }
    int StoredWidth() const { return m_w; }
    int StoredHeight() const { return m_h; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void s_DoRepaint();

    int m_w = 1000, m_h = 1000;
    float m_percent = 0;
    TwipRect m_frame, m_fill;
    TwipLine m_top, m_bottom;
    QLabel* m_percentLabel;
};

class lbl_ctlWarning : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    explicit lbl_ctlWarning(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    void ReadProperties(const hv::widgetpack::PropertyBag& bag);
    void WriteProperties(hv::widgetpack::PropertyBag& bag) const;

    // Twips of each element.
    const TwipRect& Geometry(const char* element) const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void Apply();

    QString m_caption;
    TwipRect m_header, m_image, m_orange, m_text, m_white;
    QLabel *lbl_WarningHeader, *img_Warning, *lbl_WarningText;
    QFrame *lbl_OrangeFrame, *lbl_WhiteFrame;
};

class lbl_ctlInfoText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(std::int32_t BorderWidth READ BorderWidth WRITE setBorderWidth)
public:
    explicit lbl_ctlInfoText(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    std::int32_t BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(std::int32_t pixels);
    void ReadProperties(const hv::widgetpack::PropertyBag& bag);
    void WriteProperties(hv::widgetpack::PropertyBag& bag) const;

    // The frame's border in pixels, 0 for none.
    int FramePixels() const { return m_framePixels; }
    const TwipRect& shpFrame() const { return m_frame; }
    const TwipRect& lblTextGeometry() const { return m_textBox; }
    QLabel* lblText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void s_ApplyInfoText();

    QString m_caption = "Label";
    std::int32_t m_borderWidth = 1;
    int m_framePixels = 1;
    TwipRect m_frame, m_textBox;
    QLabel* m_text;
};

}  // namespace gdx::pages
