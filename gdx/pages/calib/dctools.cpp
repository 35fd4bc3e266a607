/*
 * Opens the DC chart or one of the two calculators and hands the result to the entry box of the
 * page. The dialogs run modally, so the result is read only after they close, and Take ignores a
 * result not above 0, so the entry keeps its value.
 */
#include "gdx/pages/calib/dctools.h"

#include "controls/widgetpack/textbox.h"
#include "gdx/pages/tank/dccalc.h"
#include "gdx/pages/tank/dcchart.h"

namespace gdx::pages::calib {

namespace {

void Take(hv::widgetpack::ctx_GDXTextBox* target, float dc) {
    if (dc <= 0) return;
    target->setModifiedValue(double(dc));
    target->s_ForceOutputValueUpdate();
}

}  // namespace

float fsn_DCFromChart(QWidget* opener, float current) {
    // Searches direct children only, so a chart owned by a nested widget is not reused here.
    auto* chart = opener->findChild<dlg_DCChart*>(QString(), Qt::FindDirectChildrenOnly);
    if (!chart) {
        chart = new dlg_DCChart(opener);
        chart->setWindowFlag(Qt::Dialog);
        chart->Form_Load();
    }
    // Needed on each use, as a reused chart still holds its previous state.
    chart->s_Init(false, current);
    chart->exec();
    return chart->fsn_GetDC();
}

void GetDCFromChart(QWidget* opener, hv::widgetpack::ctx_GDXTextBox* target) {
    Take(target, fsn_DCFromChart(opener, target->OutputValue().toFloat()));
}

void CalcUpperDC(QWidget* opener, hv::widgetpack::ctx_GDXTextBox* target) {
    dlg_DCCalc calc(opener);
    calc.Form_Load();
    calc.exec();
    Take(target, calc.fsn_GetDC());
}

void CalcVaporDC(QWidget* opener, hv::widgetpack::ctx_GDXTextBox* target) {
    dlg_DCCalcVapor calc(opener);
    calc.Form_Load();
    calc.exec();
    Take(target, calc.fsn_GetVaporDC());
}

}  // namespace gdx::pages::calib
