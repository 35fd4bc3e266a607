#include "gdx/core/ui/forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/textbox.h"

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/attributes.h"
#include "platform/forms/dialog.h"
#include "testing/qtest_main.h"
#include "testing/root.h"

using namespace gdx;

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ResetContext(); }

    void captionsAndTooltipsComeFromTheTags() {
        Ctx().o_Language =
            std::make_unique<cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
        hv::forms::FormDialog form("Frm_Test", " appid_common_error ");
        auto* label = form.Control<QLabel>("lbl_Tip", "TOOLTIP_NOT_THERE");
        auto* button = form.Control<QPushButton>("cmd_Tip", "TOOLTIP_NOT_THERE");
        auto* ok = form.Control<QPushButton>("Cmd_OK", "APPID_CMDOK");
        auto* text = form.Control<QLineEdit>("txt_Value", "APPID_CMDOK");
        const QString longKey = "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLPRESSURE_UNITS";  // 58
        auto* pressure = form.Control<QLabel>("Lbl_Pressure", longKey);
        gs_LoadLanguageStrings(&form);
        QCOMPARE(form.windowTitle(), QString("Error"));
        QCOMPARE(label->text(), QString("TOOLTIP_NOT_THERE"));  // labels take no tooltips
        QCOMPARE(button->toolTip(), QString("TOOLTIP_NOT_THERE"));
        QCOMPARE(ok->text(), QString("O&K"));
        QCOMPARE(text->text(), QString());                 // other prefixes keep their Tag only
        QCOMPARE(pressure->text(), QString("Pressure:"));  // looked up by its first 50 characters
    }

    void tabStopsFollowTheNames() {
        hv::forms::FormDialog form("Frm_Test", "");
        auto* pic = form.Control<QLabel>("pic_Device");
        pic->setFocusPolicy(Qt::StrongFocus);
        auto* locked = form.Control<QComboBox>("cbo_Locked");
        gdx::AttributesOf(locked).locked = true;
        auto* ro = form.Control<hv::widgetpack::ctx_GDXTextBox>("ctx_Value");
        ro->setRegisterType(1);
        auto* txt = form.Control<hv::widgetpack::ctx_GDXTextBox>("ctx_txtName");
        txt->setDeviceTagNotFound(true);
        auto* missing = form.Control<hv::widgetpack::ctx_GDXCheckBox>("ctx_chkMissing");
        missing->setDeviceTagNotFound(true);
        // A bound name on a control of another class: it has no register to read, and a
        // dynamic property of a register's name is no register either.
        auto* view = form.Control<QLineEdit>("ctxKvr_View");
        view->setProperty("RegisterType", 1);
        auto* chk = form.Control<QCheckBox>("chk_Keep");
        for (QWidget* w : std::initializer_list<QWidget*>{ro, txt, missing, view, chk})
            w->setFocusPolicy(Qt::StrongFocus);
        gs_SetTabStops(&form);
        QCOMPARE(pic->focusPolicy(), Qt::NoFocus);
        QCOMPARE(locked->focusPolicy(), Qt::NoFocus);
        QCOMPARE(ro->focusPolicy(), Qt::NoFocus);
        QCOMPARE(missing->focusPolicy(), Qt::NoFocus);
        QVERIFY(txt->focusPolicy() != Qt::NoFocus);
        QVERIFY(view->focusPolicy() != Qt::NoFocus);
        QVERIFY(chk->focusPolicy() != Qt::NoFocus);
    }

    // The attributes a form's code sets on its plain widgets are read back from that widget
    // alone, and a widget never written reads as the defaults.
    void attributesBelongToTheirWidget() {
        QWidget form;
        auto* picture = new QLabel(&form);
        auto* other = new QLabel(&form);
        QCOMPARE(ReadAttributes(picture).picture, QString());
        AttributesOf(picture).picture = "Locked";
        AttributesOf(picture).topTwips = 1320;
        AttributesOf(picture).picture = "Unlocked";
        QCOMPARE(ReadAttributes(picture).picture, QString("Unlocked"));
        QCOMPARE(ReadAttributes(picture).topTwips, std::optional<int>(1320));
        QCOMPARE(ReadAttributes(other).picture, QString());
        QVERIFY(!ReadAttributes(other).topTwips);
        QVERIFY(!ReadAttributes(nullptr).locked);
        // The record is no widget: it takes no place among the form's widgets.
        QCOMPARE(form.findChildren<QWidget*>().size(), 2);
    }

    // A widget without a tab stop is skipped by the Tab key and still takes a click; one that
    // never took focus does not start to.
    void tabStopsDecideWhereTheTabKeyGoes() {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* first = new QLineEdit(&form);
        auto* skipped = new QLineEdit(&form);
        auto* last = new QLineEdit(&form);
        auto* caption = new QLabel("caption", &form);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(skipped),
                           static_cast<QWidget*>(last), static_cast<QWidget*>(caption)})
            layout->addWidget(w);
        SetTabStop(skipped, false);
        SetTabStop(caption, false);
        QVERIFY(!TabStop(skipped));
        QCOMPARE(skipped->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(caption->focusPolicy(), Qt::NoFocus);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        SetTabStop(skipped, true);
        QVERIFY(TabStop(skipped));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), skipped);
    }

    void aFormIsKeptAtItsMinimumSize() {
        QWidget w;
        w.resize(50, 40);
        std::int32_t width = 0, height = 0;
        QVERIFY(gfb_CheckMinimumFormSize(&w, 4500, 3000, width, height));
        QVERIFY(w.width() >= 300);
        QVERIFY(width >= 4500);
        QVERIFY(height >= 3000 - 200);
    }
};

HV_QTEST_MAIN(FormsTest)
#include "forms_test.moc"
