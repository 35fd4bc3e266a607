// Splitter: a container that fills its area with two contained controls on either side of a
// draggable bar, one above the other (HorizontalSplit) or side by side, and keeps the division
// as a fraction of its free extent (extent minus the bar's thickness). Positions and extents
// are twips (15 to a pixel). The contained controls stay owned by their host; the splitter
// only watches them (a control that is deleted reads back as null). UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "controls/widgetpack/propertybag.h"

namespace hv::splitbar {

class Splitter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool HorizontalSplit READ HorizontalSplit WRITE setHorizontalSplit)
    Q_PROPERTY(QWidget* Control1 READ Control1 WRITE setControl1)
    Q_PROPERTY(QWidget* Control2 READ Control2 WRITE setControl2)
    Q_PROPERTY(uchar SplitPercent READ SplitPercent WRITE setSplitPercent)
    Q_PROPERTY(uchar SplitWidth READ SplitWidth WRITE setSplitWidth)

public:
    explicit Splitter(QWidget* parent = nullptr);

    // The bag keys and their defaults; a value equal to its default is not stored.
    static constexpr bool kDefaultHorizontalSplit = false;
    static constexpr uchar kDefaultSplitPercent = 50;
    static constexpr uchar kDefaultSplitWidth = 80;

    Q_INVOKABLE void AboutBox();

    bool HorizontalSplit() const { return m_horizontal; }
    // Also sets the bar's pointer (north-south arrows for a horizontal bar) and lays out.
    void setHorizontalSplit(bool horizontal);
    QWidget* Control1() const { return m_control1; }
    void setControl1(QWidget* control);
    QWidget* Control2() const { return m_control2; }
    void setControl2(QWidget* control);
    // The fraction times 100, halves to even. A put is not range-checked: 150 gives 1.5.
    uchar SplitPercent() const;
    void setSplitPercent(uchar percent);
    uchar SplitWidth() const { return m_splitWidth; }
    // Takes effect at the next layout.
    void setSplitWidth(uchar width) { m_splitWidth = width; }

    // Loads the three keys in order through their puts; a key whose value does not convert is
    // skipped.
    void ReadProperties(const widgetpack::PropertyBag& bag);
    void WriteProperties(widgetpack::PropertyBag& bag) const;

    // Places the controls and the bar at the fraction and raises Resize.
    void Layout();

    // The bar (object name "SplitterBar"), for hosts and tests that look at it.
    QWidget* Bar() const { return m_bar; }
    float Fraction() const { return m_fraction; }

signals:
    void Resize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetControl(QPointer<QWidget>& slot, QWidget* control);
    // Moves a control to a twips rectangle; a negative extent is refused and the control stays.
    static void MoveTwips(QWidget* w, float left, float top, float width, float height);
    void SetBarColour(int oleColour);
    void Drag(float x, float y);

    QWidget* m_bar;
    QPointer<QWidget> m_control1;
    QPointer<QWidget> m_control2;
    bool m_horizontal = kDefaultHorizontalSplit;
    float m_fraction = kDefaultSplitPercent / 100.0f;
    uchar m_splitWidth = kDefaultSplitWidth;
    // The bar's place in twips: kept here so that a drag does not lose the rest of a pixel.
    float m_barLeft = 0, m_barTop = 0;
};

// The about box's text from the control's version texts: each "." is followed by a line break.
QString AboutText();

}  // namespace hv::splitbar
