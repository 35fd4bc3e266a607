// The chart as a host creates and drives it: its resource texts, its 21 elements and their
// automation interfaces reached by DISPID (the index rules included), selection by type, the
// custom menu items and the persisted settings.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/proppage.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/tests/chart_fixture.h"
#include "testing/qtest_main.h"

using namespace vv_test;

namespace {

// A property get by DISPID, with an optional index; the result as a double (or text).
hv::Variant GetProp(IDispatch* d, DISPID id, std::vector<hv::Variant> args = {}) {
    // A failed get is only logged, not asserted, so the caller judges by the value that comes
    // back.
    hv::Variant result;
    const HRESULT hr =
        hv::com::InvokeById(d, id, DISPATCH_PROPERTYGET, hv::com::AsVariants(args), result.Get());
    if (FAILED(hr)) qWarning("get %d failed: %x", int(id), unsigned(hr));
    return result;
}

// The index goes first in args and the new value last. The HRESULT is returned unchecked so that a
// test can assert that an ignored write still succeeds.
HRESULT PutProp(IDispatch* d, DISPID id, std::vector<hv::Variant> args) {
    return hv::com::InvokeById(d, id, DISPATCH_PROPERTYPUT, hv::com::AsVariants(args));
}

// Converting to VT_R8 lets one comparison serve properties that return a short, a long or a
// double. Use it for numeric values only.
double AsDouble(const hv::Variant& v) {
    hv::Variant r;
    VariantChangeType(r.Get(), v.Get(), 0, VT_R8);
    return r->dblVal;
}

// Anything but a non-null BSTR gives an empty QString, which is what the test of a bad index on a
// text property compares with.
QString AsText(const hv::Variant& v) {
    if (v->vt != VT_BSTR || !v->bstrVal) return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(v->bstrVal));
}

}  // namespace

// Each test builds its own chart, but the recorded boxes and the shared folder in the registry
// outlive a test. MakeChart sets the folder again, so a test that leaves it pointing elsewhere
// does not disturb the next one; a test that creates CVesselViewCtrl directly must set the folder
// itself.
class ChartTest : public QObject {
    Q_OBJECT
private slots:
    // Installed once for the whole run. The handler answers IDOK at once, so no message box can
    // block a test.
    void initTestCase() { RecordBoxes(); }
    // Tests count boxes from zero and look at Boxes()[0], so records of the previous test must go
    // first.
    void init() { Boxes().clear(); }

    void createsItsElementsInTypeOrderWithTheirTexts() {
        auto c = MakeChart();
        // Each code is a single bit. 2 and 1024 are left out because no element in the list has
        // them as its Type: the echo curve, for one, holds its earlier curves itself.
        const std::vector<std::uint32_t> types = {
            1,    4,     8,     16,    32,     64,     128,    256,     512,     2048,   4096,
            8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304};
        // The sizes are compared first because QCOMPARE returns on a mismatch; the loop can then
        // index Elements() with the positions of types.
        QCOMPARE(c->Elements().size(), types.size());
        for (std::size_t i = 0; i < types.size(); ++i) QCOMPARE(c->Elements()[i]->Type, types[i]);
        QCOMPARE(c->Tooltip(), c->Texts().CTL_TOOLTIP);
        QVERIFY(!c->Texts().FILE_CONVERSION_FAILED.isEmpty());
        QCOMPARE(c->VertLine(0)->Description, QString("Hold-off distance"));
        QCOMPARE(c->HorizLine(7)->Description, QString("Horizontal line 8"));
        // The sample picture a new chart shows.
        QCOMPARE(c->TankEcho()->NumberPoints, short(501));
        // Three curves are the current one plus the two earlier ones that the default
        // OldEchoGraphs of 2 allows.
        QCOMPARE(c->TankEcho()->ValidCurves, short(3));
        QCOMPARE(c->ThreshPoints()->NumberPoints, short(6));
        QCOMPARE(c->FalseEchoAreas()->NumberAreas, short(4));
        QCOMPARE(c->EchoPeaks()->NumberPeaks, short(5));
        QCOMPARE(c->EchoPeaks()->TrailCount(), short(50));
        QVERIFY(Boxes().empty());
        // The draw list: false echo areas first, echo peaks on top.
        QCOMPARE(c->DrawList().front()->Type, std::uint32_t(OT_FALSE_ECHO_AREAS));
        QCOMPARE(c->DrawList().back()->Type, std::uint32_t(OT_ECHO_PEAKS));
    }

    // Two ways to lack the file: a registered folder that does not hold it, and no registry key at
    // all.
    void withoutItsResourceFileTheChartIsNotCreated() {
        SetSharedFolder((hv::testing::Root() / "nowhere").string());
        // The box must already be recorded when the exception arrives, since the next lines read
        // its text and icon.
        QVERIFY_THROWS_EXCEPTION(CreationError, CVesselViewCtrl{});
        QCOMPARE(Boxes().size(), std::size_t(1));
        QVERIFY(QString::fromStdString(Boxes()[0].text).contains("\"vesselview.csr\" not found"));
        // The mask strips the button bits from type, leaving only the icon to compare.
        QCOMPARE(Boxes()[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
        // An empty folder makes SetSharedFolder delete the key and write nothing back, so the
        // constructor finds no folder to look in.
        SetSharedFolder("");
        QVERIFY_THROWS_EXCEPTION(CreationError, CVesselViewCtrl{});
    }

    void aMissingTextFailsTheCreationAndNamesTheKey() {
        struct Case {
            const char* key;
        } cases[] = {{"ZQKS_CTL_MENUITM_LOG_MODE"},
                     {"ZQKS_FEA_ERROR_CANNOT_ADD2"},
                     {"ZQKS_VLINE8_DESCRIPTION"},
                     {"ZQKS_EP_MEAS_TOOLTIP"}};
        // Every round builds a resource file that lacks exactly one key, in a folder named after
        // that key, so the rounds cannot pick up each other's files. The keys come from different
        // parts of the chart: its menu, the false echo areas, a line and the peaks.
        for (const Case& k : cases) {
            const std::string folder = CsrWithout(std::string("csr_") + k.key, {k.key});
            // CsrWithout returns an empty string when csrbuild fails. Without this check
            // SetSharedFolder would remove the key and the constructor would throw for a different
            // reason.
            QVERIFY(!folder.empty());
            SetSharedFolder(folder);
            Boxes().clear();
            QVERIFY_THROWS_EXCEPTION(CreationError, CVesselViewCtrl{});
            // The emptiness test comes first so that Boxes()[0] is not read from an empty vector.
            QVERIFY2(!Boxes().empty() && QString::fromStdString(Boxes()[0].text).contains(k.key),
                     k.key);
        }
    }

    void theSharedFolderIsFoundWithoutATrailingSeparator() {
        std::string folder = BuiltSharedFolder();
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        SetSharedFolder(folder);
        // Created directly, because MakeChart would put the untrimmed folder back into the
        // registry.
        CVesselViewCtrl c;
        QCOMPARE(c.Texts().CTL_OK, QString("OK"));
    }

    void theModuleRoutines() {
        const struct {
            const char* path;
            const char* folder;
        } folders[] = {{"C:\\Data\\Echo.dat", "c:\\data"},
                       {"Echo.dat", ""},
                       {"D:\\X\\", "d:\\x"},
                       {"E:file.dat", "e"}};
        // The folder comes back in lower case without its final separator. A colon also ends a
        // folder, so "E:file.dat" gives "e", and a bare file name gives an empty string.
        for (const auto& f : folders) QCOMPARE(FolderOfPath(f.path), std::string(f.folder));

        SetSharedFolder("/some/where");
        // The preset text shows which calls write to v: a successful read replaces it, a failed
        // one must leave it as it was.
        std::string v = "unchanged";
        QVERIFY(ReadSharedRegString("Shared", "", v));
        QCOMPARE(v, std::string("/some/where"));
        v = "unchanged";
        QVERIFY(!ReadSharedRegString("Nothing", "", v));
        QCOMPARE(v, std::string("unchanged"));

        // The formatted text is cut at 255 characters: 257 go in and the trailing "yz" is lost.
        const std::string long255(255, 'x');
        ShowMessageFmt(MB_OK, 0, "%s", (long255 + "yz").c_str());
        QCOMPARE(Boxes().back().text, long255);
    }

    void elementGettersTakeOnlyIndexesZeroToSeven() {
        auto c = MakeChart();
        // The pointer is tested before its Type is read, as an index outside 0 to 7 gives null.
        QVERIFY(c->HorizLine(0) && c->HorizLine(0)->Type == OT_HORIZ_LINE1);
        QVERIFY(c->VertLine(7) && c->VertLine(7)->Type == OT_VERT_LINE8);
        QVERIFY(!c->HorizLine(8));
        QVERIFY(!c->HorizLine(-1));
        QVERIFY(!c->VertLine(8));
    }

    // Indexed properties of every element: a good index stores and reads back, a bad one reads
    // 0 and its write changes nothing and raises no error.
    void indexedPropertiesIgnoreBadIndexes() {
        auto c = MakeChart();
        // The counts fix which indexes are good below. With 4 points, index 3 is the last valid
        // one and 4 the first bad one.
        c->ThreshPoints()->SetNumberPoints(3);
        c->FalseEchoAreas()->SetNumberAreas(2);
        c->EchoPeaks()->SetNumberPeaks(2);
        c->ThreshCurve()->SetNumberPoints(4);
        c->TankEcho()->SetNumberPoints(4);
        struct Case {
            const char* name;
            IDispatch* d;
            DISPID id;
            short good, bad;
            double value;
        } cases[] = {
            {"TankEcho.Ampl", c->TankEcho()->Dispatch(), 9, 3, 4, 55.0},
            {"ThreshPoints.Dist", c->ThreshPoints()->Dispatch(), 8, 2, 3, 4.5},
            {"ThreshPoints.Ampl", c->ThreshPoints()->Dispatch(), 9, 0, -1, 321.0},
            {"ThreshCurve.Ampl", c->ThreshCurve()->Dispatch(), 9, 3, 4, 77.0},
            {"FalseEchoAreas.Width", c->FalseEchoAreas()->Dispatch(), 9, 1, 2, 0.7},
            {"EchoPeaks.PeakDist", c->EchoPeaks()->Dispatch(), 42, 1, 2, 6.25},
            {"EchoPeaks.PeakAmpl", c->EchoPeaks()->Dispatch(), 44, 0, 19, 444.0},
            {"EchoPeaks.TypeWidth", c->EchoPeaks()->Dispatch(), 22, 19, 20, 2.0},
        };
        // The bound differs by property. PeakAmpl refuses index 19 because only 2 peaks are set,
        // while TypeWidth accepts 19 with the same 2 peaks and refuses 20, since its table has a
        // fixed size.
        for (const Case& k : cases) {
            QVERIFY2(SUCCEEDED(PutProp(k.d, k.id, {hv::Variant(k.good), hv::Variant(k.value)})),
                     k.name);
            QVERIFY2(AsDouble(GetProp(k.d, k.id, {hv::Variant(k.good)})) == k.value, k.name);
            // Success is required here too: a host that writes past the end gets no automation
            // error.
            QVERIFY2(SUCCEEDED(PutProp(k.d, k.id, {hv::Variant(k.bad), hv::Variant(k.value)})),
                     k.name);
            // The value just written is never 0, so reading 0.0 shows that it was not stored at
            // the bad index.
            QVERIFY2(AsDouble(GetProp(k.d, k.id, {hv::Variant(k.bad)})) == 0.0, k.name);
        }
        // The same rule for a text property: index 5 with 2 peaks reads as empty text.
        QCOMPARE(AsText(GetProp(c->EchoPeaks()->Dispatch(), 45, {hv::Variant(short(5))})),
                 QString());
    }

    // Count properties out of range clear the element; in-range writes keep the data rules.
    void countPropertiesClearTheElementWhenOutOfRange() {
        auto c = MakeChart();
        CElemTankEcho& echo = *c->TankEcho();
        // One more than kMaxPoints. The count is not limited to 10000 but drops to 0, and the
        // amplitudes go with it.
        echo.SetNumberPoints(10001);
        QCOMPARE(echo.NumberPoints, short(0));
        QVERIFY(echo.Amplitudes.empty());

        echo.SetNumberPoints(5);
        echo.SetAmpl(2, 9.0);
        // Setting the count it already has must not reset the curve, so the 9.0 survives.
        echo.SetNumberPoints(5);
        QCOMPARE(echo.GetAmpl(2), 9.0);
        // One more than kMaxOldGraphs: the number of earlier curves falls to 0 and the rows are
        // reset, so point 2 reads -1.0, the mark of a value never written.
        echo.SetOldEchoGraphs(21);
        QCOMPARE(echo.OldEchoGraphs, short(0));
        QCOMPARE(echo.GetAmpl(2), -1.0);
        echo.SetOldEchoGraphs(2);
        echo.SetAmpl(0, 1.0);
        // Row 0 starts at 1.0, then each NewEcho moves the rows down and a new value goes into row
        // 0: 2, 3, 4 and 5. With two earlier curves kept, the rows end as 5, 4, 3, and ValidCurves
        // stops at 3 although five curves were drawn in.
        for (int i = 0; i < 4; ++i) {
            echo.NewEcho();
            echo.SetAmpl(0, 2.0 + i);
        }
        QCOMPARE(echo.ValidCurves, short(3));
        QCOMPARE(echo.Value(0, 0), 5.0);
        QCOMPARE(echo.Value(2, 0), 3.0);  // the first curve is gone

        CElemATP& atp = *c->ThreshPoints();
        atp.SetNumberPoints(2);
        // Growing from 2 to 4 adds points at the upper end of both ranges, which is why points 2
        // and 3 read as the maximum.
        atp.SetNumberPoints(4);
        QCOMPARE(atp.GetDist(3), c->MaxDist());
        QCOMPARE(atp.GetAmpl(2), c->MaxAmpl());
        atp.SetAmpl(0, 0.5);  // below MinAmplLogMode, even in linear mode
        QCOMPARE(atp.GetAmpl(0), 2.0);
        atp.SetDist(0, -7.0);  // distances are stored unlimited
        QCOMPARE(atp.GetDist(0), -7.0);
        atp.SetNumberPoints(101);
        QCOMPARE(atp.NumberPoints, short(0));

        CElemEchoPeaks& peaks = *c->EchoPeaks();
        IDispatch* pd = peaks.Dispatch();
        // The put itself succeeds although 20 is too many; the effect shows only in the count,
        // which becomes 0.
        QVERIFY(SUCCEEDED(PutProp(pd, 9, {hv::Variant(short(20))})));
        QCOMPARE(peaks.NumberPeaks, short(0));
        PutProp(pd, 9, {hv::Variant(short(2))});
        // Unlike a count, a peak type is pulled to the nearest limit: 25 becomes 19 and -3 becomes
        // 0.
        PutProp(pd, 41, {hv::Variant(short(0)), hv::Variant(short(25))});
        PutProp(pd, 41, {hv::Variant(short(1)), hv::Variant(short(-3))});
        QCOMPARE(peaks.Peaks[0].PeakType, short(19));
        QCOMPARE(peaks.Peaks[1].PeakType, short(0));
        peaks.SetMaxTrailLength(3);
        // Five sets of peaks go in, but the trail keeps no more than its maximum length of 3.
        for (int i = 0; i < 5; ++i) peaks.NewPeaks();
        QCOMPARE(peaks.TrailCount(), short(3));
        peaks.SetMaxTrailLength(5000);  // ignored
        QCOMPARE(peaks.MaxTrailLength, short(3));
    }

    void dispatchPutsRunTheirNotifications() {
        auto c = MakeChart();
        IDispatch* d = c->VertLine(4)->Dispatch();
        QVERIFY(SUCCEEDED(PutProp(d, 3, {hv::Variant(short(1))})));  // DrawOrder
        // The put only marks the order as stale. The draw list is put in order by the next
        // painting, so Render must run before DrawList() is checked.
        QVERIFY(c->DrawOrderDirty);
        Render(*c);
        QCOMPARE(c->DrawList().front(), static_cast<CGraphElement*>(c->VertLine(4)));
        DISPID id = 0;
        // Names are matched without regard to case. Horizontal and vertical lines expose DISPID 8
        // under different names, Ampl and Dist.
        QVERIFY(SUCCEEDED(hv::com::GetDispId(c->HorizLine(1)->Dispatch(), "ampl", &id)));
        QCOMPARE(id, DISPID(8));
        QVERIFY(SUCCEEDED(hv::com::GetDispId(c->VertLine(1)->Dispatch(), "Dist", &id)));
        QCOMPARE(id, DISPID(8));
        QVERIFY(SUCCEEDED(hv::com::GetDispId(c->EchoPeaks()->Dispatch(), "LabelsColor", &id)));
        QCOMPARE(id, DISPID(8));
        // The host's name LabelsColor and the member Color are one value, so a write through
        // DISPID 8 must show up in the member.
        PutProp(c->EchoPeaks()->Dispatch(), 8, {hv::Variant(LONG(0x123456))});
        QCOMPARE(c->EchoPeaks()->Color, OLE_COLOR(0x123456));
        hv::Variant r;
        std::vector<hv::Variant> args = {hv::Variant(2.5), hv::Variant(true)};
        QVERIFY(SUCCEEDED(hv::com::InvokeById(c->FalseEchoAreas()->Dispatch(), 13, DISPATCH_METHOD,
                                              hv::com::AsVariants(args), r.Get())));
        // Only the result's type is checked: the method hands back a short whatever the outcome.
        QCOMPARE(r->vt, VARTYPE(VT_I2));
    }

    void setActiveObjSelectsByTypeCode() {
        auto c = MakeChart();
        c->ThreshPoints()->SetNumberPoints(3);
        // The return value tells whether the selection changed, not whether it is valid: repeating
        // the same call gives false.
        QVERIFY(c->SetActiveObj(OT_THRESH_POINTS, 2));
        short type = -1, no = -1;
        c->GetActiveObj(&type, &no);
        // The type comes back as its code, 16 for the threshold points, in a short.
        QCOMPARE(type, short(16));
        QCOMPARE(no, short(2));
        QVERIFY(!c->SetActiveObj(OT_THRESH_POINTS, 2));  // unchanged
        QVERIFY(c->SetActiveObj(0, 0));
        QVERIFY(!c->SetActiveObj(0, 0));  // nothing was selected
        // Nothing is selected at this point, so clearing the selection again counts as no change
        // and both calls below return false.
        c->ThreshPoints()->Visible = false;
        QVERIFY(!c->SetActiveObj(OT_THRESH_POINTS, 1));  // invisible: cleared, nothing changed
        QVERIFY(!c->SetActiveObj(OT_TANK_ECHO, 0));      // not editable
        c->GetActiveObj(&type, &no);
        QCOMPARE(type, short(0));
    }

    void customMenuItemsAreAddedReplacedAndRemovedById() {
        auto c = MakeChart();
        // An empty text means removal. With no item 5 yet, nothing happens and no blank item
        // appears.
        c->AddCustomMenuItem("", 0, 5);
        QVERIFY(c->CustomMenuItems().empty());
        c->AddCustomMenuItem("five", 0, 5);
        c->AddCustomMenuItem("six", 16, 6);
        // An id already present is replaced in place, so "FIVE" keeps position 0 and takes the new
        // element mask.
        c->AddCustomMenuItem("FIVE", 256, 5);
        QCOMPARE(c->CustomMenuItems().size(), std::size_t(2));
        QCOMPARE(c->CustomMenuItems()[0].text, QString("FIVE"));
        QCOMPARE(c->CustomMenuItems()[0].Elements, std::uint32_t(256));
        c->AddCustomMenuItem("", 0, 5);
        // Item 5 was removed just before, so this one is added at the end, behind "six".
        c->AddCustomMenuItem("five again", 0, 5);
        QCOMPARE(c->CustomMenuItems()[1].text, QString("five again"));
    }

    void propertiesOfAnotherVersionLoadAsDefaults() {
        auto c = MakeChart();
        CVesselViewCtrl::PersistedProps p;
        p.CircleRadius = 9;
        p.OldEchoGraphs = 5;
        p.DataFileName = "other.dat";
        // With the current version the stored values are taken over; this also gives the chart
        // values that differ from the defaults for the second load.
        c->LoadProps(p, CVesselViewCtrl::kPropVersion);
        QCOMPARE(c->CircleRadius(), short(9));
        QCOMPARE(c->TankEcho()->OldEchoGraphs, short(5));
        QCOMPARE(c->SaveProps().DataFileName, QString("other.dat"));
        // The same p under another version number: its contents must be ignored and the defaults
        // put back, not the values now in the chart.
        c->LoadProps(p, 0x20000);
        QCOMPARE(c->CircleRadius(), short(4));
        QCOMPARE(c->TankEcho()->OldEchoGraphs, short(2));
        QCOMPARE(c->DataFileName(), QString("vesselview.dat"));
    }

    void thePropertyPageRefusesValuesOutOfRange() {
        auto c = MakeChart();
        const struct {
            int id;
            const char* text;
            bool accepted;
        } cases[] = {{204, "1", false},    {204, "15", true},    {216, "51", false},
                     {216, "2", true},     {208, "11", false},   {208, "10", true},
                     {207, "0.05", false}, {207, "100.0", true}, {205, "x", false}};
        for (const auto& k : cases) {
            // A new page for each case reads its fields from the chart, so a refused text does not
            // spoil the next case. Accepted values do stay in the chart.
            CVesselViewPropPage page(*c);
            page.findChild<QLineEdit*>(QString("IDC_%1").arg(k.id))->setText(k.text);
            Boxes().clear();
            QVERIFY2(page.Apply() == k.accepted, k.text);
            // A refusal shows exactly one message; success shows none.
            QCOMPARE(Boxes().size(), std::size_t(k.accepted ? 0 : 1));
        }
        // Applied values reach the chart, the persisted-only ones included.
        CVesselViewPropPage page(*c);
        page.findChild<QLineEdit*>("IDC_204")->setText("7");
        page.findChild<QLineEdit*>("IDC_216")->setText("20");
        page.findChild<QLineEdit*>("IDC_209")->setText("tank.dat");
        QVERIFY(page.Apply());
        QCOMPARE(c->CircleRadius(), short(7));
        QCOMPARE(c->ThreshPoints()->MaxPoints, short(20));
        QCOMPARE(c->DataFileName(), QString("tank.dat"));
        // Not set on this page: it is the "100.0" accepted for IDC_207 in the loop, which the new
        // page read from the chart and wrote back unchanged.
        QCOMPARE(c->MinAmplLogMode(), 100.0);
    }

    // Each ranged field's up-down control steps its edit within the field's range.
    void thePropertyPageSpinControlsStepWithinTheirRanges() {
        auto c = MakeChart();
        CVesselViewPropPage page(*c);
        struct Step {
            int edit, spin;
            const char *from, *arrow, *to;
        };
        // At a limit the arrow leaves the value alone, as with "15" and Up. Text that is not a
        // number counts from the bottom of the range, so "x" and Up gives 1.
        const Step steps[] = {{204, 214, "15", "Up", "15"}, {204, 214, "2", "Down", "2"},
                              {204, 214, "7", "Up", "8"},   {205, 213, "0", "Down", "0"},
                              {208, 212, "10", "Up", "10"}, {216, 217, "49", "Up", "50"},
                              {206, 211, "1", "Down", "1"}, {210, 215, "x", "Up", "1"},
                              {210, 215, "10", "Down", "9"}};
        for (const Step& s : steps) {
            auto* edit = page.findChild<QLineEdit*>(QString("IDC_%1").arg(s.edit));
            auto* arrow =
                page.findChild<QToolButton*>(QString("IDC_%1_%2").arg(s.spin).arg(s.arrow));
            QVERIFY2(edit && arrow, s.arrow);
            edit->setText(s.from);
            arrow->click();
            QCOMPARE(edit->text(), QString(s.to));
        }
        // The minimum magnitude has no up-down control.
        QCOMPARE(page.findChildren<QToolButton*>().size(), qsizetype(12));
    }

    // Alt+Enter on the chart, its verb "Properties", opens the three pages in their order; the
    // colour and font pages write what was chosen, and a refused General field keeps the sheet
    // open on that page with nothing written.
    void thePropertiesVerbOpensTheGeneralColourAndFontPages() {
        auto c = MakeChart();
        c->show();
        QStringList tabs;
        bool refusedKeptOpen = false;
        QObject* chart = c.get();
        // The key press below does not return until the sheet closes. The zero timer, queued
        // beforehand, fires inside the sheet's own event loop and works it from there.
        QTimer::singleShot(0, [&tabs, &refusedKeptOpen, chart] {
            auto* sheet = QApplication::activeModalWidget();
            auto* pages = sheet ? sheet->findChild<QTabWidget*>("tab_Pages") : nullptr;
            if (!pages) return;
            for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
            // Leaves the General page, so that finding index 0 after the refusal shows that the
            // sheet went back to it.
            pages->setCurrentIndex(1);
            sheet->findChild<QComboBox*>("cbo_ColorProperty")->setCurrentText("GridLinesColor");
            sheet->findChild<QPushButton*>("cmd_StandardColor9")->click();  // red
            sheet->findChild<QCheckBox*>("chk_Bold")->setChecked(true);
            // 1 is below the range of the field, so the first OK is refused with the colour and
            // font already chosen. The colour must not have reached the chart by then.
            sheet->findChild<QLineEdit*>("IDC_204")->setText("1");
            sheet->findChild<QPushButton*>("IDOK")->click();
            refusedKeptOpen = sheet->isVisible() && pages->currentIndex() == 0 &&
                              chart->property("GridLinesColor").toInt() != 0x0000FF;
            sheet->findChild<QLineEdit*>("IDC_204")->setText("6");
            // With a valid 6 the second OK closes the sheet and lets keyClick return.
            sheet->findChild<QPushButton*>("IDOK")->click();
        });
        Boxes().clear();
        QTest::keyClick(c.get(), Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(tabs, (QStringList{"General", "Colors", "Fonts"}));
        QVERIFY(refusedKeptOpen);
        QCOMPARE(Boxes().size(), std::size_t(1));
        // An OLE_COLOR keeps red in its lowest byte, so 0x0000FF is red.
        QCOMPARE(c->GridLinesColor(), qint32(0x0000FF));
        QCOMPARE(c->GraphBkColor(), qint32(0xFFFFFF));  // untouched
        QVERIFY(c->font().bold());
        QCOMPARE(c->CircleRadius(), short(6));
    }

    void aUnitWithoutItsOwnTextShowsTheUnitItself() {
        auto c = MakeChart();
        // "ft" and "yd" take different paths: a unit with no text of its own, such as "yd", is
        // shown as given and must not raise a message.
        c->SetDistUnitText("ft");
        QCOMPARE(c->ShownDistUnit(), QString("ft"));
        c->SetDistUnitText("yd");
        QCOMPARE(c->ShownDistUnit(), QString("yd"));
        QCOMPARE(c->FormatDistText(1.0, true), QString("1.000 yd"));
        QVERIFY(Boxes().empty());
    }
};

// The moc output is included after this because a class with Q_OBJECT defined in a .cpp file needs
// its meta-object code in the same translation unit.
HV_QTEST_MAIN(ChartTest)
#include "chart_test.moc"
