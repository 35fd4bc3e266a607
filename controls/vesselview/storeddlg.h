// CStoredEchoesDlg: the modal dialog in which the user picks one recorded data set of a gauge
// (Load) or deletes data sets at once in the file (Delete). Controls are named "IDC_<id>";
// the list rows carry their entry index as item data (Qt::UserRole).
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "controls/vesselview/storedechoes.h"

class QTreeWidget;
class QPlainTextEdit;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

struct ControlTexts;

class CStoredEchoesDlg : public QDialog {
public:
    CStoredEchoesDlg(QWidget* parent, const ControlTexts& texts, CTankDataStorage& file,
                     QString gauge, const std::vector<CChooseEchoEntry>& entries, bool readOnly);

    // The entry chosen by Load, -1 before.
    int Chosen() const { return m_chosen; }
    bool DeletedAny() const { return m_deleted; }

    // Sorts the rows ascending by column 0 (name) or 1 (saved time).
    void SortBy(int column);
    void OnDelete();
    void OnLoad();

private:
    void ShowComment();

    const ControlTexts& m_texts;
    CTankDataStorage& m_file;
    QString m_gauge;
    const std::vector<CChooseEchoEntry>& m_entries;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    int m_chosen = -1;
    bool m_deleted = false;
};

// An entry's saved time as the user's locale shows date and time.
QString StoredEchoTimeText(const CChooseEchoEntry& entry);

}  // namespace hv::vesselview

#pragma GCC visibility pop
