// What a window shows a user, read for words that are still language keys: window titles, label,
// button and group texts, tab texts, list, tree and table items and headers, tooltips, status
// bar panels, and the actions of menus, menu bars and toolbars. Header-only: the test programs
// that use it link Qt Widgets themselves.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include <string>
#include <vector>

namespace hv::testing {

// A text that reads as a key: a key prefix, or upper-case words joined by "_" ("APPID_X",
// "FRM_LOAD"). Accelerator marks do not hide one ("APPID_MDIFRM_LIVEVAL_DEVSTATUSO&K").
inline bool LooksLikeKey(const QString& text) {
    static const QRegularExpression prefix("(APPID|TOOLTIP|MSG|UNIT|ZQKS)_");
    static const QRegularExpression joined("\\b[A-Z][A-Z0-9]+(_[A-Z0-9]+)+\\b");
    QString plain = text;
    plain.remove('&');
    return plain.contains(prefix) || plain.contains(joined);
}

namespace screen_texts_detail {

inline QString Where(const QObject* o) {
    QString path;
    for (; o; o = o->parent()) {
        const QString name =
            o->objectName().isEmpty() ? o->metaObject()->className() : o->objectName();
        path = path.isEmpty() ? name : name + "/" + path;
    }
    return path;
}

// Shown, or shown once its tab or stack page is chosen: hidden pages of a stacked widget count.
inline bool Reachable(const QWidget* w, const QWidget* root) {
    for (; w && w != root; w = w->parentWidget()) {
        if (!w->isHidden()) continue;
        if (!qobject_cast<const QStackedWidget*>(w->parentWidget())) return false;
    }
    return true;
}

class Reader {
public:
    std::vector<std::string> found;

    void Text(const QObject* where, const char* what, const QString& text) {
        if (!text.isEmpty() && LooksLikeKey(text))
            found.push_back((Where(where) + " " + what + ": " + text).toStdString());
    }
    void Actions(const QObject* where, const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (!a->isVisible() || a->isSeparator()) continue;
            Text(where, "action", a->text());
            if (a->toolTip() != a->text()) Text(where, "action tooltip", a->toolTip());
            Text(where, "action status tip", a->statusTip());
            if (QMenu* m = a->menu(); m && !m_menus.contains(m)) {
                m_menus.insert(m);
                Text(m, "menu title", m->title());
                Actions(m, m->actions());
            }
        }
    }
    void Model(const QObject* where, const QAbstractItemModel* model, const QModelIndex& parent,
               int depth) {
        if (!model || depth > 8) return;
        for (int r = 0; r < model->rowCount(parent); ++r)
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QModelIndex i = model->index(r, c, parent);
                Text(where, "item", model->data(i, Qt::DisplayRole).toString());
                Text(where, "item tooltip", model->data(i, Qt::ToolTipRole).toString());
                if (c == 0 && model->hasChildren(i)) Model(where, model, i, depth + 1);
            }
    }
    void Headers(const QObject* where, const QAbstractItemModel* model) {
        if (!model) return;
        for (int c = 0; c < model->columnCount(); ++c)
            Text(where, "header", model->headerData(c, Qt::Horizontal).toString());
    }
    void Widget(const QWidget* w) {
        if (w->isWindow()) Text(w, "title", w->windowTitle());
        Text(w, "tooltip", w->toolTip());
        Text(w, "status tip", w->statusTip());
        if (auto* l = qobject_cast<const QLabel*>(w)) Text(w, "text", l->text());
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) Text(w, "text", b->text());
        if (auto* g = qobject_cast<const QGroupBox*>(w)) Text(w, "title", g->title());
        if (auto* e = qobject_cast<const QLineEdit*>(w))
            Text(w, "placeholder", e->placeholderText());
        if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i)) {
                    Text(w, "tab", t->tabText(i));
                    Text(w, "tab tooltip", t->tabToolTip(i));
                }
        if (auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) Text(w, "entry", c->itemText(i));
        if (auto* v = qobject_cast<const QAbstractItemView*>(w);
            v && !qobject_cast<const QHeaderView*>(w)) {
            Model(w, v->model(), v->rootIndex(), 0);
            Headers(w, v->model());
        }
        if (auto* m = qobject_cast<const QMainWindow*>(w); m && m->menuWidget())
            if (auto* bar = qobject_cast<const QMenuBar*>(m->menuWidget()))
                Actions(bar, bar->actions());
        if (auto* bar = qobject_cast<const QToolBar*>(w)) Actions(bar, bar->actions());
        if (auto* menu = qobject_cast<const QMenu*>(w); menu && !m_menus.contains(menu)) {
            m_menus.insert(menu);
            Text(w, "menu title", menu->title());
            Actions(w, menu->actions());
        }
        // Context menus and actions a widget carries itself.
        if (!qobject_cast<const QMenu*>(w) && !qobject_cast<const QToolBar*>(w))
            Actions(w, w->actions());
    }

private:
    QSet<const QMenu*> m_menus;
};

}  // namespace screen_texts_detail

// Every text of root and the widgets below it (shown or on a tab page) that looks like a key,
// each as "object path what: text"; empty when the window speaks in words.
inline std::vector<std::string> KeyLikeTexts(const QWidget* root) {
    screen_texts_detail::Reader reader;
    if (!root) return reader.found;
    reader.Widget(root);
    for (const QWidget* w : root->findChildren<QWidget*>())
        if (screen_texts_detail::Reachable(w, root)) reader.Widget(w);
    return reader.found;
}

}  // namespace hv::testing
