/*
 * Tests that a form and its controls keep the name and tag they were made with, and that a handler
 * set through OnClick also runs when the program, not the user, changes a control.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include "platform/forms/dialog.h"
#include "testing/qtest_main.h"

class DialogTest : public QObject {
    Q_OBJECT
private slots:
    void controlsCarryTheirNameAndTag() {
        hv::forms::FormDialog form("Frm_Test", "APPID_TEST");
        auto* chk = form.Control<QCheckBox>("chk_Option", "APPID_OPTION");
        QCOMPARE(form.findChild<QCheckBox*>("chk_Option"), chk);
        QCOMPARE(chk->property("Tag").toString(), QString("APPID_OPTION"));
        QCOMPARE(form.property("Tag").toString(), QString("APPID_TEST"));
    }

    void aChangeByCodeClicksAsAUsersDoes() {
        hv::forms::FormDialog form("Frm_Test", "");
        auto* chk = form.Control<QCheckBox>("chk_A");
        auto* opt = form.Control<QRadioButton>("opt_A");
        auto* cbo = form.Control<QComboBox>("cbo_A");
        // Filled before the handlers are set: the first item added moves the index from -1 to 0,
        // which is already a change.
        cbo->addItems({"a", "b"});
        int clicks = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{chk, opt, cbo})
            hv::forms::OnClick(w, [&] { ++clicks; });
        // setChecked emits toggled but not clicked, so a handler tied to clicked alone would miss
        // this.
        chk->setChecked(true);
        opt->setChecked(true);
        cbo->setCurrentIndex(1);
        QCOMPARE(clicks, 3);
        chk->setChecked(true);  // no change, no click
        QCOMPARE(clicks, 3);
    }
};

HV_QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
