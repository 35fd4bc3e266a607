// The Window menu's list of open child windows.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "gdx/binding/controlprops.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {

constexpr const char* kPlaceholder = "APPID_MDIGDX_MNUOPENWINDOW";

// The echo-curve window and the configuration report are listed under their own texts.
bool ListedByTag(QWidget* form) {
    const QString n = form->objectName().toLower();
    return n == "frm_spectracurves" || n == "frm_configreport";
}

}  // namespace

QString Mdi_GDX::ListCaption(QWidget* form) const {
    if (ListedByTag(form))
        return QString::fromStdString(AppText(binding::Get(form, "Tag").toString().toStdString()));
    return form->windowTitle();
}

// Item 0 is the fixed menu action; items from 1 on are the added ones, stored one place lower.
// With two added items, index 2 gives m_openWinItems[1] and index 3 gives null.
QAction* Mdi_GDX::OpenWinItem(int i) const {
    if (i == 0) return Action("Mnu_OpenWin");
    if (i < 1 || i > static_cast<int>(m_openWinItems.size())) return nullptr;
    return m_openWinItems[static_cast<std::size_t>(i - 1)];
}

// Adds a window to the list or takes it off. Position i in m_windowForms belongs to
// OpenWinItem(i), so there is one item per window, except that the fixed item stays when no window
// is open.
void Mdi_GDX::s_SetWindowStatus(QWidget* frm_Form, bool b_Status) {
    if (!frm_Form) return;
    QAction* first = Action("Mnu_OpenWin");
    const auto uncheckAll = [&] {
        for (int i = 0; i <= static_cast<int>(m_openWinItems.size()); ++i)
            OpenWinItem(i)->setChecked(false);
    };
    if (b_Status) {
        uncheckAll();
        QAction* item = first;
        if (!m_windowForms.empty()) {
            QMenu* menu = first->menu() ? first->menu() : Action("Mnu_Window")->menu();
            item = menu->addAction(QString());
            item->setObjectName("Mnu_OpenWin");
            binding::Set(item, "Index", static_cast<int>(m_windowForms.size()));
            item->setCheckable(true);
            // Taken before the window is appended, so it equals the window's coming position: the
            // second window gets 1. The captured index stays right after removals, because texts
            // and windows move down while the items keep their places.
            const int index = static_cast<int>(m_windowForms.size());
            connect(item, &QAction::triggered, this, [this, index, item] {
                if (!BusyRefuses(item->text())) Mnu_OpenWin_Click(index);
            });
            m_openWinItems.push_back(item);
        }
        item->setCheckable(true);
        item->setText(ListCaption(frm_Form));
        item->setVisible(true);
        item->setChecked(true);
        m_windowForms.emplace_back(frm_Form);
        return;
    }
    // Removal by the window itself, not by its caption.
    std::size_t at = m_windowForms.size();
    for (std::size_t i = 0; i < m_windowForms.size(); ++i)
        if (m_windowForms[i] == frm_Form) at = i;
    if (at < m_windowForms.size()) {
        // The fixed item is not deleted; the last window's text gives way to the placeholder.
        if (m_windowForms.size() == 1) {
            first->setText(AppQ(kPlaceholder));
        } else {
            // Moves the later entries down one place and drops the last item. With A, B and C open
            // and A removed, items 0 and 1 take the texts of B and C, and item 2 is deleted.
            for (std::size_t i = at; i + 1 < m_windowForms.size(); ++i) {
                OpenWinItem(static_cast<int>(i))
                    ->setText(OpenWinItem(static_cast<int>(i + 1))->text());
                m_windowForms[i] = m_windowForms[i + 1];
            }
            delete m_openWinItems.back();
            m_openWinItems.pop_back();
        }
        m_windowForms.pop_back();
    }
    first->setChecked(false);
}

void Mdi_GDX::s_SetAsActive(QWidget* frm_Form) {
    // The marks are cleared before the search, so a window that is not in the list leaves all
    // items unchecked.
    for (int i = 0; i <= static_cast<int>(m_openWinItems.size()); ++i)
        OpenWinItem(i)->setChecked(false);
    for (std::size_t i = 0; i < m_windowForms.size(); ++i)
        if (m_windowForms[i] == frm_Form) {
            OpenWinItem(static_cast<int>(i))->setChecked(true);
            return;
        }
}

void Mdi_GDX::s_ChangeFormCaptions(const std::string& c_NewDeviceName) {
    const QString name = QString::fromStdString(c_NewDeviceName);
    for (std::size_t i = 0; i < m_windowForms.size(); ++i) {
        QWidget* form = m_windowForms[i];
        if (!form) continue;
        const QString caption = form->windowTitle();
        const int open = caption.indexOf('[');
        if (open < 0) continue;
        if (b_ConfigReportOpen && form->objectName() == "Frm_ConfigReport") {
            const int close = caption.indexOf(']', open);
            // The text between the brackets: in Report [AB] open is 7 and close is 10, so mid(8,
            // 2) gives AB. Without a closing bracket the length is -1, which takes the rest of the
            // caption.
            const QString shown = caption.mid(open + 1, close < 0 ? -1 : close - open - 1);
            const auto& active = o_ActiveDevice();
            // The report of another device keeps its caption.
            if (!active || shown != QString::fromStdString(active->LogicalDeviceName())) continue;
        }
        // The text from the opening bracket on is replaced: Output [AB] becomes Output [CD].
        form->setWindowTitle(caption.left(open) + "[" + name + "]");
        OpenWinItem(static_cast<int>(i))->setText(ListCaption(form));
    }
}

void Mdi_GDX::Mnu_OpenWin_Click(int index) {
    if (index < 0 || index >= static_cast<int>(m_windowForms.size())) return;
    QWidget* form = m_windowForms[static_cast<std::size_t>(index)];
    if (!form) return;
    // A window inside the MDI area is a child of its sub-window, which has to be shown and
    // activated in its place; a free-standing window is raised itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        sub->show();
        MdiArea()->setActiveSubWindow(sub);
    } else {
        form->show();
        form->raise();
        form->activateWindow();
    }
}

}  // namespace gdx
