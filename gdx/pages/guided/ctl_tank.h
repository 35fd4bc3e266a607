// ctl_Tank: the device display's drawn tank cross-section. The host gives the tank height, the
// level, the interface level and the level rate (one length unit of its choice); the control
// scales them onto its fixed drawing, shows a level-rate arrow (changed at most once every
// 10 s) and reports the vertical middle of each dimension bar as a connector, for the host's
// leader lines. The geometry is kept in twips (15 to a pixel) from the control's top-left
// corner, Y downwards. It reports no errors. UI thread only.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

namespace gdx::pages {

struct TwipRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
};
struct TwipLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Visible = true;
};

class ctl_Tank : public QWidget {
    Q_OBJECT
public:
    enum Line {
        LineHLTop,
        LineHLProduct,
        LineHLBottom,
        LineVLevel,
        LineVDistance,
        LineHLevelConnector,
        LineHDistanceConnector,
        LineHRUpperProduct,
        LineHRLowerProduct,
        LineHRBottom,
        LineVInterfaceLevel,
        LineVThickness,
        LineHInterfaceLevelConnector,
        LineHThicknessConnector,
        LineCount
    };

    explicit ctl_Tank(QWidget* parent = nullptr);

    std::int32_t MeasurementMode() const { return m_mode; }
    void setMeasurementMode(std::int32_t mode);
    float TankHeight() const { return m_tankHeight; }
    void setTankHeight(float v);
    float Level() const { return m_level; }
    void setLevel(float v);
    float InterfaceLevel() const { return m_interfaceLevel; }
    void setInterfaceLevel(float v);
    // Does not redraw.
    void s_SetPicture(const QPixmap& picture);

    std::int32_t ConnectorLevel() const { return m_levelConnector + 15; }
    std::int32_t ConnectorDistance() const { return m_distanceConnector + 15; }
    std::int32_t ConnectorInterfaceLevel() const { return m_interfaceConnector + 15; }
    std::int32_t ConnectorUpperProductThickness() const { return m_thicknessConnector + 15; }

    float LevelRate_m_per_s() const { return m_levelRate / 1000.0f / 60.0f; }
    void setLevelRate_m_per_s(float v);
    // The arrow's hold time ran out: the next rate may choose a new arrow.
    void tmrLevelRateTimeout_Timer();

    // The drawing as it stands, for the host's checks.
    const TwipRect& picProduct() const { return m_product; }
    const TwipRect& picProductUpper() const { return m_productUpper; }
    const TwipRect& imgLevelRate() const { return m_levelRateImage; }
    const TwipLine& line(Line l) const { return m_lines[l]; }
    // The arrow shown: 1 to 5, -1 before the first choice.
    std::int32_t ShownArrow() const { return m_shownArrow; }
    bool ArrowTimerActive() const { return tmrLevelRateTimeout.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::int32_t fl_ConvertDistToPixel(float v) const;
    // Places the bar and returns its middle.
    std::int32_t s_DrawVerticalLine(TwipLine& line, double top, double bottom);
    void s_DoRepaint();

    std::int32_t m_mode = 1;
    float m_level = 0;
    float m_interfaceLevel = 0;
    float m_tankHeight = 5.0f;
    float m_levelRate = 0;  // mm/min
    std::int32_t m_shownArrow = -1;
    bool m_arrowFree = true;
    std::int32_t m_levelConnector = 0, m_distanceConnector = 0, m_interfaceConnector = 0,
                 m_thicknessConnector = 0;

    QPixmap m_background;
    TwipRect m_product, m_productUpper, m_levelRateImage;
    std::array<TwipLine, LineCount> m_lines{};
    QTimer tmrLevelRateTimeout;
};

}  // namespace gdx::pages
