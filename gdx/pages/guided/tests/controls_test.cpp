// The drawing controls: the tank's scaling, bars and connectors, the level-rate arrow and its
// hold time, the bar graph's fill and caption, and the two label controls' sizes and stored
// properties.
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>

#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/guided/ctl_tank.h"
#include "gdx/pages/guided/infocontrols.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::pages::ctl_AOutBargraph;
using gdx::pages::ctl_Tank;
using gdx::pages::lbl_ctlInfoText;
using gdx::pages::lbl_ctlWarning;

class Controls : public ::testing::Test {
protected:
    void SetUp() override { gdx::test::MakeApplication(); }
};

struct TankCase {
    const char* what;
    int mode;
    float height, level, interface;
    // Expected: product top, height and shown; upper product top, height and shown; surface
    // line; level and distance connectors; level bar shown.
    int productTop, productHeight;
    bool productShown;
    int upperTop, upperHeight;
    bool upperShown;
    double surface;
    int connectorLevel, connectorDistance;
    bool levelBarShown;
};

TEST_F(Controls, TankScalesTheLevelsOntoItsDrawing) {
    const TankCase cases[] = {
        // 2082.5 twips of product go to the even neighbour.
        {"half full", 1, 10, 5, 0, 3018, 2082, true, 0, 0, false, 3018, 4067, 1985, true},
        {"full", 1, 10, 10, 0, 1415, 3685, true, 0, 0, false, 1415, 3265, 1183, true},
        // Above about 0.885 of the height the product is drawn full all the same.
        {"above the tank", 1, 10, 12, 0, 1415, 3685, true, 0, 0, false, 1415, 3265, 1183, true},
        {"empty", 1, 10, 0, 0, 5100, 0, false, 0, 0, false, 5100, 5107, 3025, false},
        // No height: every product height is 0, but a level still marks the product shown.
        {"no tank height", 1, 0, 5, 0, 5100, 0, true, 0, 0, false, 5100, 5107, 3025, false},
        {"negative height", 1, -3, 5, 0, 5100, 0, true, 0, 0, false, 5100, 5107, 3025, false},
        {"negative level", 1, 10, -2, 0, 5100, 0, false, 0, 0, false, 5100, 5107, 3025, false},
        // An unknown mode is level only.
        {"mode 7", 7, 10, 5, 2, 3018, 2082, true, 0, 0, false, 3018, 4067, 1985, true},
        {"interface", 2, 10, 5, 2, 3032, 2053, true, 3032, 1250, true, 3032, 4073, 1991, true},
        // No upper product: the surface lies one pixel below the interface.
        {"no upper product", 2, 10, 2, 2, 4267, 833, true, 4282, 0, false, 4282, 4699, 2617, true},
    };
    for (const TankCase& c : cases) {
        SCOPED_TRACE(c.what);
        ctl_Tank tank;
        tank.setTankHeight(c.height);
        tank.setMeasurementMode(c.mode);
        tank.setLevel(c.level);
        tank.setInterfaceLevel(c.interface);
        EXPECT_EQ(tank.MeasurementMode(), c.mode == 2 ? 2 : 1);
        EXPECT_GE(tank.TankHeight(), 0);
        EXPECT_EQ(tank.picProduct().Top, c.productTop);
        EXPECT_EQ(tank.picProduct().Height, c.productHeight);
        EXPECT_EQ(tank.picProduct().Visible, c.productShown);
        EXPECT_EQ(tank.picProductUpper().Visible, c.upperShown);
        if (c.mode == 2) {
            EXPECT_EQ(tank.picProductUpper().Top, c.upperTop);
            EXPECT_EQ(tank.picProductUpper().Height, c.upperHeight);
        }
        EXPECT_EQ(tank.line(ctl_Tank::LineHLProduct).Y1, c.surface);
        EXPECT_EQ(tank.ConnectorLevel(), c.connectorLevel);
        EXPECT_EQ(tank.ConnectorDistance(), c.connectorDistance);
        EXPECT_EQ(tank.line(ctl_Tank::LineVLevel).Visible, c.levelBarShown);
        EXPECT_EQ(tank.line(ctl_Tank::LineHRUpperProduct).Visible, c.mode == 2);
        EXPECT_EQ(tank.imgLevelRate().Top, int(c.surface) - 480 - 100);
    }
}

TEST_F(Controls, TankInterfaceModeDrawsTheRightGroup) {
    ctl_Tank tank;
    tank.setTankHeight(10);
    tank.setLevel(5);
    tank.setInterfaceLevel(2);
    tank.setMeasurementMode(2);
    EXPECT_EQ(tank.line(ctl_Tank::LineHRLowerProduct).Y1, 4267);
    EXPECT_EQ(tank.ConnectorUpperProductThickness(), 3665);
    EXPECT_EQ(tank.ConnectorInterfaceLevel(), 4691);
    EXPECT_EQ(tank.line(ctl_Tank::LineHThicknessConnector).X2, 4215);
    EXPECT_TRUE(tank.line(ctl_Tank::LineVThickness).Visible);
    // Level on the interface: no upper product, no thickness bar.
    tank.setLevel(2);
    EXPECT_FALSE(tank.picProductUpper().Visible);
    EXPECT_FALSE(tank.line(ctl_Tank::LineVThickness).Visible);
    // Back to level only: the right group goes, its connectors keep their last values.
    const int interface = tank.ConnectorInterfaceLevel();
    tank.setMeasurementMode(1);
    EXPECT_FALSE(tank.line(ctl_Tank::LineVInterfaceLevel).Visible);
    EXPECT_FALSE(tank.picProductUpper().Visible);
    EXPECT_EQ(tank.ConnectorInterfaceLevel(), interface);
    // An empty level keeps its connector line where the hidden bar's middle would be.
    tank.setLevel(0);
    EXPECT_EQ(tank.line(ctl_Tank::LineHLevelConnector).Y1, 5092);
}

TEST_F(Controls, TankLevelRateChoosesTheArrow) {
    const struct {
        float mmPerMinute;
        int arrow;
        bool shown;
    } cases[] = {{150, 1, true}, {100, 2, true},  {10.5f, 2, true}, {10, 3, false},
                 {0, 3, false},  {-10, 3, false}, {-100, 4, true},  {-100.5f, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mmPerMinute);
        ctl_Tank tank;
        tank.setLevelRate_m_per_s(c.mmPerMinute / 1000 / 60);
        EXPECT_EQ(tank.ShownArrow(), c.arrow);
        EXPECT_EQ(tank.imgLevelRate().Visible, c.shown);
        EXPECT_NEAR(tank.LevelRate_m_per_s() * 60000, c.mmPerMinute, 1e-3);
    }
}

TEST_F(Controls, TankArrowHoldsUntilItsTimeoutAndTheNextRate) {
    ctl_Tank tank;
    tank.setLevelRate_m_per_s(200.0f / 60000);
    ASSERT_EQ(tank.ShownArrow(), 1);
    EXPECT_TRUE(tank.ArrowTimerActive());
    // Two changes of sign within the hold time leave the first arrow.
    tank.setLevelRate_m_per_s(-200.0f / 60000);
    tank.setLevelRate_m_per_s(50.0f / 60000);
    EXPECT_EQ(tank.ShownArrow(), 1);
    EXPECT_NEAR(tank.LevelRate_m_per_s() * 60000, 50, 1e-3);
    // The timeout alone chooses nothing; the next rate does.
    tank.tmrLevelRateTimeout_Timer();
    EXPECT_FALSE(tank.ArrowTimerActive());
    EXPECT_EQ(tank.ShownArrow(), 1);
    tank.setLevelRate_m_per_s(-200.0f / 60000);
    EXPECT_EQ(tank.ShownArrow(), 5);
}

TEST_F(Controls, BargraphFillsByPercentWithinItsFrame) {
    const struct {
        float percent;
        int fillTop, fillHeight;
        const char* caption;
    } cases[] = {
        {50, 1505, 1485, "50.00%"},
        // Out of range: the bar is full or empty, the caption shows the value as it is.
        {105.256f, 30, 2960, "105.26%"},
        {-3, 2980, 10, "-3.00%"},
        {100, 30, 2960, "100.00%"},
        {0.004f, 2980, 10, "0.00%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        ctl_AOutBargraph bar;
        bar.resize(1335 / 15, 3000 / 15);
        bar.show();
        bar.setPercentValue(c.percent);
        EXPECT_EQ(bar.shp_Frame().Left, 10);
        EXPECT_EQ(bar.shp_Frame().Width, 1065);
        EXPECT_EQ(bar.shp_Frame().Height, 2980);
        EXPECT_EQ(bar.shp_Fill().Left, 30);
        EXPECT_EQ(bar.shp_Fill().Width, 1035);
        EXPECT_EQ(bar.shp_Fill().Top, c.fillTop);
        EXPECT_EQ(bar.shp_Fill().Height, c.fillHeight);
        EXPECT_EQ(bar.lbl_Percent()->text().toStdString(), c.caption);
        EXPECT_EQ(bar.line_Top().X1, 1065);
        EXPECT_EQ(bar.line_Bottom().Y1, 2990);
        EXPECT_EQ(bar.line_Bottom().X2, 1335);
    }
}

TEST_F(Controls, BargraphKeepsItsLastSizeWhenShrunkTooFar) {
    ctl_AOutBargraph bar;
    bar.resize(1335 / 15, 3000 / 15);
    bar.show();
    bar.setPercentValue(50);
    bar.resize(450 / 15, 3000 / 15);
    EXPECT_EQ(bar.StoredWidth(), 1335);
    bar.resize(1500 / 15, 300 / 15);
    EXPECT_EQ(bar.StoredWidth(), 1500);
    EXPECT_EQ(bar.StoredHeight(), 3000);
    // It redraws all the same: the new width reaches the frame.
    EXPECT_EQ(bar.shp_Frame().Width, 1230);
}

TEST_F(Controls, WarningGrowsWithItsBoxAndKeepsItsDesignWhenSmall) {
    lbl_ctlWarning warn;
    EXPECT_EQ(warn.Caption(), "Warning!!!");
    const int groupWidth = 240 + warn.Geometry("lbl_WarningHeader").Width + 100;
    warn.show();
    warn.resize(6000 / 15, 3000 / 15);
    EXPECT_EQ(warn.Geometry("lbl_OrangeFrame").Width, 6000);
    EXPECT_EQ(warn.Geometry("lbl_WhiteFrame").Width, 6000);
    EXPECT_EQ(warn.Geometry("lbl_WarningText").Width, 5800);
    EXPECT_EQ(warn.Geometry("img_Warning").Left, 3000 - int(std::nearbyint(groupWidth / 2.0)));
    EXPECT_EQ(warn.Geometry("lbl_WarningHeader").Left,
              warn.Geometry("img_Warning").Left + 240 + 100);
    EXPECT_EQ(warn.Geometry("lbl_WhiteFrame").Height, 3000 - 375);
    EXPECT_EQ(warn.Geometry("lbl_WarningText").Height, 3000 - 375 - 200);

    lbl_ctlWarning small;
    small.resize(groupWidth / 15 - 1, 1500 / 15);
    small.show();
    EXPECT_EQ(small.Geometry("lbl_OrangeFrame").Width, 3015);
    EXPECT_EQ(small.Geometry("img_Warning").Left, 120);
    EXPECT_EQ(small.Geometry("lbl_WhiteFrame").Height, 855);
    EXPECT_EQ(small.Geometry("lbl_WarningText").Height, 615);
}

TEST_F(Controls, LabelControlsKeepTheirCaptionsInThePropertyBag) {
    hv::widgetpack::PropertyBag bag;
    bag.WriteProperty("caption", "Keep the tank closed", {});
    bag.WriteProperty("borderwidth", 3, 1);
    lbl_ctlWarning warn;
    warn.ReadProperties(bag);
    EXPECT_EQ(warn.Caption(), "Keep the tank closed");
    lbl_ctlInfoText info;
    info.ReadProperties(bag);
    EXPECT_EQ(info.Caption(), "Keep the tank closed");
    EXPECT_EQ(info.lblText()->text(), "Keep the tank closed");
    EXPECT_EQ(info.FramePixels(), 3);

    // Missing keys read as the defaults; saving writes every key.
    hv::widgetpack::PropertyBag empty, saved;
    lbl_ctlWarning fresh;
    fresh.setCaption("x");
    fresh.ReadProperties(empty);
    EXPECT_EQ(fresh.Caption(), "Warning!!!");
    lbl_ctlInfoText plain;
    plain.ReadProperties(empty);
    EXPECT_EQ(plain.Caption(), "Label");
    EXPECT_EQ(plain.BorderWidth(), 1);
    plain.WriteProperties(saved);
    EXPECT_EQ(saved.ReadProperty("Caption", {}).toString(), "Label");
    EXPECT_EQ(saved.ReadProperty("BorderWidth", {}).toInt(), 1);
}

TEST_F(Controls, InfoTextFrameAndTextFollowItsSize) {
    lbl_ctlInfoText info;
    for (const auto& [width, pixels] : {std::pair{0, 0}, {-2, 0}, {3, 3}, {40000, 3}}) {
        info.setBorderWidth(width);
        EXPECT_EQ(info.FramePixels(), pixels) << width;
        EXPECT_EQ(info.BorderWidth(), width);
    }
    info.show();
    info.resize(3000 / 15, 1500 / 15);
    EXPECT_EQ(info.shpFrame().Width, 2999);
    EXPECT_EQ(info.lblTextGeometry().Left, 50);
    EXPECT_EQ(info.lblTextGeometry().Width, 2899);
    EXPECT_EQ(info.lblTextGeometry().Height, 1399);
    // 150 twips wide or high (frame 149) and less: the text keeps its last place that way.
    info.resize(150 / 15, 1200 / 15);
    EXPECT_EQ(info.shpFrame().Width, 149);
    EXPECT_EQ(info.lblTextGeometry().Width, 2899);
    EXPECT_EQ(info.lblTextGeometry().Height, 1099);
}

}  // namespace
