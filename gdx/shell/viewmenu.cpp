// The View menu's pane and toolbar toggles, the dispatch of the device service and
// service-mode commands, and the General toolbar's clipboard commands.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>

#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/settings.h"
#include "gdx/shell/commands.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
// The bound entry widget, told by its class name: the shell does not link the widget pack.
constexpr const char* kBoundTextBox = "hv::widgetpack::ctx_GDXTextBox";

// Ties a menu item to the dock pane it shows or hides and to the settings member that stores the
// new state; set is a pointer to a member function, called on the settings object in TogglePane.
struct PaneItem {
    const char* item;
    const char* pane;
    void (cls_AppSettings::*set)(const bool&);
};

// Looks an item up by its menu name. The result points into a static table, so it stays valid
// after the return; null means the name is no pane item, which RunServiceCommand uses as its test.
const PaneItem* PaneOf(const QString& item) {
    static const PaneItem panes[] = {
        {"Mnu_DeviceExplorer", "FDPane_DevList", &cls_AppSettings::DeviceExplorerVisible},
        {"Mnu_ConfigTab", "FDPane_DevConfig", &cls_AppSettings::ConfigTabVisible},
        {"Mnu_InfoWind", "FDPane_InfoWind", &cls_AppSettings::InfoWindowVisible},
    };
    for (const PaneItem& p : panes)
        if (item == p.item) return &p;
    return nullptr;
}

// The focused control of the active window: a bound entry widget is found from its inner
// line edit.
QWidget* FocusedControl() {
    QWidget* w = QApplication::focusWidget();
    // The walk starts at the focused widget itself and climbs to the first bound box, so the
    // clipboard commands act on the box and its register rules instead of its plain inner editor.
    // Without such an ancestor the focused widget is returned, which may be null.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->inherits(kBoundTextBox)) return p;
    return w;
}

// Tells whether cut or paste must leave the bound box alone: it is read-only or bound to an input
// register. A false EnableControl stops paste but not cut, hence the flag.
bool BoundBoxRefuses(QWidget* box, bool paste) {
    return binding::Get(box, "ReadOnly").toBool() ||
           binding::Reg(box).Kind() == RegisterKind::Input ||
           (paste && !binding::Get(box, "EnableControl").toBool());
}
}  // namespace

// Offers the name to three tables in turn: direct handlers, panes, then toolbars. True means the
// name was recognised, whatever its handler did; false means nothing here ran.
bool Mdi_GDX::RunServiceCommand(const QString& name) {
    using Handler = void (Mdi_GDX::*)();
    // A new command needs a row here whose text equals the menu item's name exactly, as the
    // comparison is case-sensitive.
    static const std::pair<const char*, Handler> handlers[] = {
        {"Mnu_LockDevice", &Mdi_GDX::Mnu_LockDevice_Click},
        {"Mnu_LockFactoryArea", &Mdi_GDX::Mnu_LockFactoryArea_Click},
        {"Mnu_RestartDevice", &Mdi_GDX::Mnu_RestartDevice_Click},
        {"Mnu_SurfaceSearch", &Mdi_GDX::Mnu_SurfaceSearch_Click},
        {"Mnu_FactorySettings", &Mdi_GDX::Mnu_FactorySettings_Click},
        {"Mnu_ChangePassword", &Mdi_GDX::Mnu_ChangePassword_Click},
        {"Mnu_ExitServiceMode", &Mdi_GDX::Mnu_ExitServiceMode_Click},
        {"Mnu_GuidedSetup", &Mdi_GDX::Mnu_GuidedSetup_Click},
        {"Mnu_ViewInputRegisters", &Mdi_GDX::Mnu_ViewInputRegisters_Click},
        {"Mnu_ViewHoldingRegisters", &Mdi_GDX::Mnu_ViewHoldingRegisters_Click},
        {"Mnu_General", &Mdi_GDX::Mnu_General_Click},
        {"Mnu_Advanced", &Mdi_GDX::Mnu_Advanced_Click},
        {"Mnu_GenericCommand", &Mdi_GDX::Mnu_GenericCommand_Click},
        {"Mnu_OpenSpectra", &Mdi_GDX::Mnu_OpenSpectra_Click},
        {"Mnu_Calibration", &Mdi_GDX::Mnu_Calibration_Click},
        {"Mnu_Tank", &Mdi_GDX::Mnu_Tank_Click},
        {"Mnu_ViewDCChart", &Mdi_GDX::Mnu_ViewDCChart_Click},
        {"Mnu_VerifyLevel", &Mdi_GDX::Mnu_VerifyLevel_Click},
        {"Mnu_TankDisplay", &Mdi_GDX::Mnu_TankDisplay_Click},
        {"Mnu_SimulationMode", &Mdi_GDX::Mnu_SimulationMode_Click},
        {"Mnu_ConfigWizard", &Mdi_GDX::Mnu_ConfigWizard_Click},
        {"Mnu_ExpertSetup", &Mdi_GDX::Mnu_ExpertSetup_Click},
        {"Mnu_Output", &Mdi_GDX::Mnu_Output_Click},
        {"Mnu_UploadCRYFile", &Mdi_GDX::Mnu_UploadCRYFile_Click},
        {"Mnu_CommLog", &Mdi_GDX::Mnu_CommLog_Click},
        {"Tb_General_Copy", &Mdi_GDX::Tb_General_Copy},
        {"Tb_General_Cut", &Mdi_GDX::Tb_General_Cut},
        {"Tb_General_Paste", &Mdi_GDX::Tb_General_Paste},
    };
    for (const auto& [command, handler] : handlers) {
        if (name != command) continue;
        (this->*handler)();
        return true;
    }
    if (PaneOf(name)) {
        TogglePane(name);
        return true;
    }
    for (const ToolbarDef& t : MainToolbars()) {
        if (name != t.menuItem) continue;
        ToggleToolbar(name);
        return true;
    }
    return false;
}

// The item must be a name known to PaneOf, since p is used without a null test; RunServiceCommand
// checks this before calling.
void Mdi_GDX::TogglePane(const QString& item) {
    const PaneItem* p = PaneOf(item);
    QDockWidget* dock = Pane(p->pane);
    // The menu mark follows the pane's own visibility; a pane closed by its own button keeps
    // its setting.
    const bool show = dock->isHidden();
    dock->setVisible(show);
    // Without a settings object the pane still toggles, but its new state is not stored.
    if (Ctx().o_AppSettings) ((*Ctx().o_AppSettings).*(p->set))(show);
}

void Mdi_GDX::ToggleToolbar(const QString& item) {
    // Pointers to the on/off flags in the order in which MainToolbars() lists the toolbars, since
    // the loop pairs them by position. A toolbar added there needs a flag here at the same place,
    // or the index runs past the array.
    bool* flags[] = {&b_DeviceToolbarOn, &b_ConfigToolbarOn, &b_ViewToolbarOn, &b_ServiceToolbarOn,
                     &b_GeneralToolbarOn};
    // Starts as true and is withdrawn by any toolbar that is on after the change. With the General
    // toolbar alone on, switching it off leaves no flag set and the value stays true; switching it
    // on again makes it false.
    b_DisableAllTools = true;
    std::size_t i = 0;
    for (const ToolbarDef& t : MainToolbars()) {
        bool& flag = *flags[i++];
        if (item == t.menuItem) {
            flag = !flag;
            Toolbar(t.name)->setVisible(flag);
            Action(item)->setChecked(flag);
            if (Ctx().o_AppSettings) Ctx().o_AppSettings->SetToolbarStatus(t.settingsName, flag);
        }
        if (flag) b_DisableAllTools = false;
    }
}

void Mdi_GDX::Tb_General_Copy() {
    QClipboard* clip = QApplication::clipboard();
    // Cleared first, so a copy from a control that matches no branch below, or has no picture or
    // current row, leaves an empty clipboard instead of the previous content.
    clip->clear();
    QWidget* w = FocusedControl();
    if (!w) return;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        clip->setText(e->selectedText());
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        clip->setText(t->textCursor().selectedText());
    else if (auto* pt = qobject_cast<QPlainTextEdit*>(w))
        clip->setText(pt->textCursor().selectedText());
    else if (w->inherits(kBoundTextBox))
        clip->setText(binding::Get(w, "SelectedText").toString());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        clip->setText(c->currentText());
    else if (auto* l = qobject_cast<QLabel*>(w); l && !l->pixmap().isNull())
        clip->setPixmap(l->pixmap());
    else if (auto* list = qobject_cast<QListWidget*>(w); list && list->currentItem())
        clip->setText(list->currentItem()->text());
}

void Mdi_GDX::Tb_General_Cut() {
    QClipboard* clip = QApplication::clipboard();
    clip->clear();
    QWidget* w = FocusedControl();
    if (!w) return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly()) return;
        clip->setText(e->selectedText());
        // Without a selection del() would erase the character after the cursor, hence the test.
        if (e->hasSelectedText()) e->del();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        if (t->isReadOnly()) return;
        t->cut();
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
        if (pt->isReadOnly()) return;
        pt->cut();
    } else if (w->inherits(kBoundTextBox)) {
        if (BoundBoxRefuses(w, false)) return;
        clip->setText(binding::Get(w, "SelectedText").toString());
        binding::Set(w, "SelectedText", QString());
    }
}

void Mdi_GDX::Tb_General_Paste() {
    const QClipboard* clip = QApplication::clipboard();
    QWidget* w = FocusedControl();
    if (!w) return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (!e->isReadOnly()) e->insert(clip->text());
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        if (!t->isReadOnly()) t->insertPlainText(clip->text());
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
        if (!pt->isReadOnly()) pt->insertPlainText(clip->text());
    } else if (w->inherits(kBoundTextBox)) {
        if (!BoundBoxRefuses(w, true)) binding::Set(w, "SelectedText", clip->text());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An editable box takes free text. In a fixed list setCurrentText selects the entry with
        // that text, and nothing changes if there is none.
        if (c->isEditable())
            c->setEditText(clip->text());
        else
            c->setCurrentText(clip->text());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setPixmap(clip->pixmap());
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->addItem(clip->text());
    }
}

}  // namespace gdx
