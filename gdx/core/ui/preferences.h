// Frm_AppSettings, the preferences: five tabs over o_AppSettings (units, view options, file
// options, language, folders). The controls are the working copy; Apply stores the tab on
// display, OK all five, and both then write the whole settings set. Cancel stores nothing.
// The main window takes the live-value, caption and information changes from its signals.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/forms/dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace gdx {

class Frm_AppSettings : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_AppSettings(QWidget* owner = nullptr);

    // Picks a folder for a folder row: (start folder, caption) → chosen folder, empty when
    // cancelled. Unset: the folder dialog Frm_SelectDir.
    std::function<QString(const QString&, const QString&)> SelectFolder;

signals:
    void LiveValuesChanged();
    void MainCaptionChanged();
    void InfoMessage(const QString& text);

protected:
    void done(int r) override;

private:
    struct UnitList {
        QComboBox* box;
        int type;
        std::vector<int> codes;
    };
    struct ViewOption {
        QCheckBox* box;
        bool def;
    };
    struct FolderRow {
        QLineEdit* text;
        QPushButton* button;
        std::int32_t fileType;
        const char* captionKey;
        const char* kind;
    };

    QWidget* BuildUnitsTab();
    QWidget* BuildViewTab();
    QWidget* BuildFileTab();
    QWidget* BuildLanguageTab();
    QWidget* BuildPathsTab();
    void s_LoadLocalAppData();
    void s_StoreAppTabData(int tab);
    static void s_SetUnitSelection(QComboBox* list, int code);
    void s_SetTabOrder();
    void StoreAndWrite(const std::vector<int>& tabs, const char* proc);
    void ShowMessage(const char* key, int icon, const QString& title);
    void Step(int delta);
    void Browse(const FolderRow& row);

    QTabWidget* Tab_Settings;
    std::vector<UnitList> m_units;
    QCheckBox* chk_AutoMatchUnits;
    QLabel* lbl_AutoMatchWarnig;
    QLabel* img_info;
    std::vector<ViewOption> m_view;
    QCheckBox* chk_PresentLiveVal;
    QCheckBox* chk_OpenCheckDiagnosticsAfterConnect;
    QLineEdit* txt_NumberOfFrames;
    QCheckBox* chk_IncludeRegisterLog;
    QListWidget* Lst_Language;
    QLineEdit* Txt_CurrLanguage;
    std::vector<FolderRow> m_folders;
    int m_folderCount = 0;
};

}  // namespace gdx
