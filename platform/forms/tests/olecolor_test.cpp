// OLE colours: stored RGB passes through, every system colour comes from the palette.
#include <QTest>

#include "platform/forms/olecolor.h"
#include "testing/qtest_main.h"

using namespace hv::forms;

class OleColorTest : public QObject {
    Q_OBJECT
private slots:
    void rgbIsStoredAsBlueGreenRed() {
        // The lowest byte is red: 0x30 red, 0x20 green, 0x10 blue.
        QCOMPARE(OleToQColor(0x00102030u), QColor(0x30, 0x20, 0x10));
        // 0x18 is 24, also the index of kSysInfoBackground; without the high bit it is a stored
        // dark red.
        QCOMPARE(OleToQColor(0x00000018u), QColor(24, 0, 0));
    }

    void systemColoursFollowThePalette() {
        QPalette pal;
        struct Case {
            OleSystemIndex index;
            QPalette::ColorGroup group;
            QPalette::ColorRole role;
        } cases[] = {
            {kSysWindow, QPalette::Active, QPalette::Base},
            {kSysWindowText, QPalette::Active, QPalette::Text},
            {kSysButtonFace, QPalette::Active, QPalette::Button},
            {kSysButtonText, QPalette::Active, QPalette::ButtonText},
            {kSysGrayText, QPalette::Disabled, QPalette::Text},
            {kSysHighlight, QPalette::Active, QPalette::Highlight},
            {kSysInfoText, QPalette::Active, QPalette::ToolTipText},
            {kSysInfoBackground, QPalette::Active, QPalette::ToolTipBase},
            {kSysAppWorkspace, QPalette::Active, QPalette::Dark},
        };
        // Distinct colours, so that a wrong role cannot pass by chance.
        int n = 0;
        // Red runs from 10 to 170 in steps of 20. The disabled and the active Text get different
        // colours, so grey text read from the wrong group fails too.
        for (const Case& c : cases) pal.setColor(c.group, c.role, QColor(10 + 20 * n++, 7, 99));
        for (const Case& c : cases) {
            const QString what = QString("system colour %1").arg(int(c.index));
            QCOMPARE(OleToQColor(OleSystemColour(c.index), pal), pal.color(c.group, c.role));
            // An index taken for a stored colour would give, for kSysWindow, a red of 5.
            QVERIFY2(OleToQColor(OleSystemColour(c.index), pal) != QColor(int(c.index), 0, 0),
                     qPrintable(what));
        }
    }

    void anUnknownSystemIndexIsTheWindowColour() {
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(1, 2, 3));
        // Index 0xF0 is not in OleSystemIndex. The Window role was set for every colour group, so
        // the result does not depend on the group the fallback reads.
        QCOMPARE(OleToQColor(0x800000F0u, pal), QColor(1, 2, 3));
    }
};

HV_QTEST_MAIN(OleColorTest)
#include "olecolor_test.moc"
