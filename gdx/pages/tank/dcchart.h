// dlg_DCChart: the products of "DCList.xml" with their dielectric constant per state and
// temperature. The user finds a product, picks a row or types a value and takes it with OK;
// the opener reads it with fsn_GetDC and puts a value above 0 into its own DC entry. From the
// main menu the chart opens for viewing only. The chart is filled at the first load and kept;
// the dialog is hidden, not closed, between openings. UI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#pragma GCC visibility push(hidden)

namespace gdx::pages {

// One row of the chart: a product, one of its states and one point of that state.
struct DCListRow {
    QString name, state, temperature, dc;
};
struct DCStateTexts {
    QString liquid, solid, gas;
};
// The rows of "DCList.xml" in document order, temperatures shown in `temperatureUnit`.
// Nothing when the text is not well-formed XML; `stopped` tells that a node without the
// attribute of its level ended the list there.
std::optional<std::vector<DCListRow>> ReadDCList(const QByteArray& xml,
                                                 std::int32_t temperatureUnit,
                                                 const DCStateTexts& states, bool* stopped);

class dlg_DCChart : public QDialog {
    Q_OBJECT
public:
    explicit dlg_DCChart(QWidget* parent = nullptr);

    void s_Init(bool b_NoGet, float sn_DC);
    float fsn_GetDC() const { return sn_SelectedDC; }

    // Handlers, public for the openers and for tests.
    void Form_Load();
    void Form_Activate();
    void cmd_OK_Click();
    void cmd_Cancel_Click();
    void cmd_Help_Click();
    void cmd_Find_Click();
    void flx_Chart_Click();
    void flx_Chart_HeaderClick(int column);
    void txt_Product_Change();
    // F3: the next match after the current row.
    void FindNext();

    // The search text of Find (an input box by default).
    std::function<QString()> AskSearchText;

    QLineEdit* txt_Product;
    QLineEdit* txt_DC;
    QPushButton* cmd_Find;
    QTableWidget* flx_Chart;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

    // The current data row (1-based; 0 none) and a row's cell.
    int CurrentRow() const { return flx_Chart->currentRow() + 1; }
    QString Text(int row, int col) const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();
    void Select(int row);
    void s_SearchProduct(int startRow);
    void s_FindProduct(const QString& name);
    void Close();

    float sn_SelectedDC = 0;
    bool b_FillingProduct = false;
    bool b_Activated = false;
    bool m_loaded = false;
    bool m_selecting = false;  // a selection made by the dialog itself
    QString c_ProductAtMouseDown;
    QString c_SearchText;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
