#include "gdx/pages/devicepage.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include "controls/widgetpack/controlkit.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"

namespace gdx::pages {

namespace {

const QColor kButtonFace(240, 240, 240);

void SetLook(QWidget* w, const QColor& back, bool bold) {
    hv::widgetpack::PaintLook(w, back, Qt::black, bold);
}

// A caption on two lines (DevicePage::BreakTabCaptions) gets the room of both lines: the
// style's height for a tab holds one line of text, and cuts the second line's descenders.
class PageTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        const QString text = tabText(index);
        if (text.contains('\n')) {
            const QFontMetrics metrics = fontMetrics();
            const int lines = metrics.size(Qt::TextShowMnemonic, text).height();
            size.setHeight(std::max(size.height(), size.height() - metrics.height() + lines));
        }
        return size;
    }
};

class PageTabs : public QTabWidget {
public:
    explicit PageTabs(QWidget* parent) : QTabWidget(parent) { setTabBar(new PageTabBar(this)); }
};

}  // namespace

QColor PlainMark(const QWidget* w) {
    return hv::widgetpack::PaintedBack(w);
}

namespace {

// Hidden by the page (its own or a frame's rule), not merely on a tab that is not shown.
bool HiddenOnPage(const QWidget* w, const QWidget* form) {
    for (; w && w != form; w = w->parentWidget()) {
        if (qobject_cast<const QStackedWidget*>(w->parentWidget())) return false;
        if (w->isHidden()) return true;
    }
    return false;
}

}  // namespace

void PutBack(QObject* entry, const QVariant& value) {
    if (value.isValid()) binding::Set(entry, "DeviceValue", value);
    if (binding::Reg(entry).Modified()) binding::Set(entry, "DataModified", false);
}

bool HoldsUnstoredEdits(QWidget* form) {
    if (binding::gfb_IsFormDataModified(form)) return true;
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        if (HiddenOnPage(w, form)) continue;
        // A grid of the page's own (a strapping table) holds its edits itself.
        const QVariant grid = w->property("DataModified");
        if (w->objectName().startsWith("grd") && grid.isValid() && grid.toBool()) return true;
    }
    return false;
}

bool IsMarkedModified(const QWidget* w) {
    return w && w->isVisible() && PlainMark(w) == kColorModified;
}

void MarkPlain(QWidget* w, bool modified, bool refused) {
    SetLook(w,
            refused    ? kColorRefused
            : modified ? kColorModified
                       : kColorAgrees,
            modified || refused);
}

void MarkLocked(QWidget* w) {
    SetLook(w, kButtonFace, false);
}

Hourglass::Hourglass() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
Hourglass::~Hourglass() {
    QApplication::restoreOverrideCursor();
}

DevicePage::DevicePage(const Frame& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    setObjectName(frame.name);
    SetLanguageKey(this, frame.captionKey);
    tab_Form = new PageTabs(this);
    tab_Form->setObjectName("tab_Form");
    SetLanguageKey(tab_Form, frame.tabStem);
    for (int i = 0; i < frame.tabCount; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString("fm_Tab%1").arg(i));
        tab_Form->addTab(page, QString());
    }
    Tabs.resize(std::size_t(frame.tabCount));
    const auto button = [this](const char* name, const char* key) {
        auto* b = new QPushButton(AppQ(key), this);
        b->setObjectName(name);
        SetLanguageKey(b, key);
        return b;
    };
    cmd_Read = button("cmd_Read", "APPID_CMDREAD");
    cmd_Store = button("cmd_Store", "APPID_CMDSTORE");
    cmd_Close = button("cmd_Close", "APPID_CMDCLOSE");
    cmd_Help = button("cmd_Help", "APPID_COMMON_HELP");
    cmd_Read->move(8, 0);
    cmd_Store->move(8 + cmd_Read->sizeHint().width() + 8, 0);
    connect(cmd_Read, &QPushButton::clicked, this, [this] { cmd_Read_Click(); });
    connect(cmd_Store, &QPushButton::clicked, this, [this] { cmd_Store_Click(); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] { close(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    setAttribute(Qt::WA_DeleteOnClose);
}

DevicePage::~DevicePage() {
    Unload();
}

QWidget* DevicePage::TabPage(int i) const {
    return tab_Form->widget(i);
}

bool DevicePage::Online() const {
    return o_ActiveDevice && o_ActiveDevice->DeviceState();
}

void DevicePage::Report(const std::exception& e, const char* procedure, const char* key) {
    if (!key) return gs_ReportException(e, m_frame.name, procedure, false);
    const auto* g = dynamic_cast<const GdxError*>(&e);
    std::string description = AppText(key);
    gs_ReportError(g ? g->Number() : kErrUnknown, description, m_frame.name, procedure, false);
}

void DevicePage::Form_Load() {
    Hourglass hourglass;
    // The captions and the tab change come first: a page whose load fails on the way still
    // shows its words, and a tab change still reads.
    const double tpp = TwipsPerPixel(this);
    resize(int(m_frame.initialWidth / tpp), int(m_frame.initialHeight / tpp));
    setWindowTitle(Q(gfc_GetFormCaption(m_frame.captionKey)));
    for (int i = 0; i < m_frame.tabCount; ++i) {
        const PageTab& t = Tabs[std::size_t(i)];
        tab_Form->setTabText(
            i, AppQ(t.CaptionKey.empty() ? std::string(m_frame.tabStem) + std::to_string(i)
                                         : t.CaptionKey));
    }
    connect(tab_Form, &QTabWidget::currentChanged, this, [this] { tab_Form_Click(); });
    // The load visits the tabs itself; a tab hidden on the way must not start a visit of its
    // own.
    const QSignalBlocker quiet(tab_Form);
    try {
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (o_ActiveDevice) {
            cls_VIDevice* d = o_ActiveDevice.get();
            m_deviceEvents = {
                ConnectCallback(d, this, &DevicePage::Callback),
                connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
                connect(d, &cls_VIDevice::CloseDeviceForms, this, [this] { close(); }),
                connect(d, &cls_VIDevice::DeviceDisconnectedEvent, this,
                        [this] {
                            try {
                                DeviceDisconnected();
                            } catch (const std::exception& e) {
                                Report(e, "o_ActiveDevEvents_DeviceDisconnected");
                            }
                        }),
                connect(d, &cls_VIDevice::DeviceLock, this,
                        [this](bool state) {
                            try {
                                DeviceLock(state);
                            } catch (const std::exception& e) {
                                Report(e, "o_ActiveDevEvents_DeviceLock");
                            }
                        }),
                connect(d, &cls_VIDevice::StartRead, this, [this] { tab_Form_Click(); }),
            };
        }
        if (auto& settings = Ctx().o_AppSettings) {
            m_unitsHandler = settings->OnOutputUnitsChange([this] {
                try {
                    binding::gs_UpdateUnitLabels(this);
                    OutputUnitsChanged();
                } catch (const std::exception& e) {
                    Report(e, "o_AppSettingsEvent_OutputUnitsChange");
                }
            });
            settings->FormCount(std::int16_t(settings->FormCount() + 1));
            if (m_frame.deviceForm)
                settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + 1));
            m_counted = true;
        }
        if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
    } catch (const std::exception& e) {
        return Report(e, "Form_Load");
    }
    // A page's own step that fails is reported; the frame's steps after it still run.
    try {
        BeforeBinding();
        binding::gs_LoadSmartControls(this);
        AfterBinding();
    } catch (const std::exception& e) {
        Report(e, "Form_Load");
    }
    // The binding's texts gave the window its key's text alone; its caption names the device.
    setWindowTitle(Q(gfc_GetFormCaption(m_frame.captionKey)));
    HideFramesWithoutSupportedControls(this);
    HideFormRowsOfUnsupportedControls(this);
    try {
        for (int i = 0; i < m_frame.tabCount; ++i) {
            PageTab& t = Tabs[std::size_t(i)];
            ShowTab(tab_Form, i,
                    TabVisible(i, gfb_CheckIfSupported(t.Support, o_ActiveDevice.get())));
            t.Read = false;
        }
        fl_LoadWindowState(this);
        for (auto& g : Groups) g.Created = false;
        s_SetTabOrder();
        if (Online())
            for (int i = 0; i < m_frame.tabCount; ++i)
                if (TabShown(i)) SelectTab(i);
        for (int i = 0; i < m_frame.tabCount; ++i)
            if (TabShown(i)) {
                SelectTab(i);
                break;
            }
        AfterFirstVisit();
    } catch (const std::exception& e) {
        Report(e, "Form_Load");
    }
}

void DevicePage::SelectTab(int i) {
    const QSignalBlocker block(tab_Form);
    tab_Form->setCurrentIndex(i);
    tab_Form_Click();
}

void DevicePage::tab_Form_Click() {
    try {
        s_SetTabOrder();
        const int t = CurrentTab();
        if (t >= 0 && t < m_frame.tabCount) TabChange(t);
    } catch (const std::exception& e) {
        Report(e, "tab_Form_Click");
    }
}

void DevicePage::TabChange(int t) {
    if (Online()) {
        ShowGroupsOf(t);
    } else if (!Tabs[std::size_t(t)].Read) {
        ReadOffline(t);
        Tabs[std::size_t(t)].Read = true;
    }
}

void DevicePage::ShowGroupsOf(int t) {
    for (int i = 0; i < m_frame.tabCount; ++i)
        if (i != t)
            for (int g : Tabs[std::size_t(i)].Groups) SwitchOff(g);
    for (int g : Tabs[std::size_t(t)].Groups) EnableOrCreate(g);
}

void DevicePage::SwitchOff(int g) {
    auto& group = Groups[std::size_t(g)];
    if (group.Created) o_ActiveDevice->s_EnableCallBack(group.GroupName, false);
}

void DevicePage::SwitchOn(int g) {
    auto& group = Groups[std::size_t(g)];
    if (group.Created) o_ActiveDevice->s_EnableCallBack(group.GroupName, true);
}

void DevicePage::EnableOrCreate(int g) {
    if (Groups[std::size_t(g)].Created)
        SwitchOn(g);
    else
        Create(g, GroupLists(g));
}

void DevicePage::Create(int g, const PageLists& lists) {
    auto& group = Groups[std::size_t(g)];
    group = binding::gft_CreateSmartControlGroup(lists.Controls, lists.Tags, group);
}

void DevicePage::Recreate(int g) {
    binding::gs_RecreateSmartControlGroup(Groups[std::size_t(g)]);
}

void DevicePage::Destroy(int g) {
    auto& group = Groups[std::size_t(g)];
    if (!group.Created) return;
    group.Created = false;
    if (o_ActiveDevice) o_ActiveDevice->s_DestroyGroup(group.GroupName, group.CancelID);
}

void DevicePage::s_RemoveGroups() {
    try {
        for (std::size_t g = 0; g < Groups.size(); ++g) Destroy(int(g));
    } catch (const std::exception& e) {
        Report(e, "s_RemoveGroups");
    }
}

std::vector<QWidget*> DevicePage::BuildTab(int i, QLayout* layout, std::span<const PageRow> rows) {
    std::vector<QWidget*> built = BuildRows(TabPage(i), layout, rows);
    if (m_rows.size() <= std::size_t(i)) m_rows.resize(std::size_t(i) + 1);
    auto& declared = m_rows[std::size_t(i)];
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const PageRow& r = rows[k];
        const bool shared = (r.kind == Ctl::Check && r.bit >= 0) || r.kind == Ctl::Option;
        declared.push_back(
            {built[k], r.kind, r.tag ? r.tag : "", (r.flags & kRowInput) != 0, shared});
    }
    return built;
}

std::vector<QWidget*> DevicePage::BuildTab(int i, QLayout* layout,
                                           std::initializer_list<PageRow> rows) {
    return BuildTab(i, layout, std::span<const PageRow>(rows.begin(), rows.size()));
}

PageLists DevicePage::TabLists(int tab, bool) {
    PageLists l;
    if (std::size_t(tab) >= m_rows.size() || !o_ActiveDevice) return l;
    for (const DeclaredRow& r : m_rows[std::size_t(tab)]) {
        if (r.tag.empty() || r.kind == Ctl::Label || r.kind >= Ctl::Caption) continue;
        if (!r.shared) {
            l.Controls.push_back(r.control);
            continue;
        }
        const std::int32_t kind = KindCode(r.input ? RegisterKind::Input : RegisterKind::Holding);
        auto same = std::find_if(l.Tags.begin(), l.Tags.end(), [&](const auto& t) {
            return t.DeviceTag == r.tag && t.RegisterType == kind;
        });
        if (same == l.Tags.end())
            l.Tags.push_back(TagRecord(*o_ActiveDevice, r.tag, kind, {r.control}));
        else
            same->Controls.push_back(r.control);
    }
    return l;
}

PageLists DevicePage::GroupLists(int g) {
    for (int t = 0; t < m_frame.tabCount; ++t)
        for (int x : Tabs[std::size_t(t)].Groups)
            if (x == g) return TabLists(t, false);
    return {};
}

std::vector<QWidget*> DevicePage::TabOrder(int tab) {
    std::vector<QWidget*> order;
    if (std::size_t(tab) >= m_rows.size()) return order;
    for (const DeclaredRow& r : m_rows[std::size_t(tab)])
        if (r.kind != Ctl::Label && r.kind != Ctl::Image && r.kind != Ctl::Caption &&
            r.kind != Ctl::Frame && r.kind != Ctl::Picture)
            order.push_back(r.control);
    return order;
}

void DevicePage::s_SetTabOrder() {
    try {
        std::vector<QWidget*> order{tab_Form};
        for (QWidget* w : TabOrder(CurrentTab())) order.push_back(w);
        for (QWidget* w : {cmd_Read, cmd_Store, cmd_Close, cmd_Help}) order.push_back(w);
        SetFormTabOrder(this, order);
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "s_SetTabOrder", true);
    }
}

void DevicePage::cmd_Read_Click() {
    Hourglass hourglass;
    try {
        const int t = CurrentTab();
        if (Online())
            ReadOnline(t);
        else
            ReadOffline(t);
    } catch (const std::exception& e) {
        Report(e, "cmd_Read_Click", m_frame.readFailedKey);
    }
}

void DevicePage::ReadOnline(int t) {
    bool all = true;
    for (int g : Tabs[std::size_t(t)].Groups) all = all && Groups[std::size_t(g)].Created;
    if (!all) return TabChange(t);
    for (int g : Tabs[std::size_t(t)].Groups) Recreate(g);
}

void DevicePage::ReadOffline(int t) {
    PageLists lists = TabLists(t, false);
    binding::gs_ReadSmartControls(lists.Controls, lists.Linked, lists.Tags);
    if (!o_ActiveDevice->CFail) AfterOfflineRead(t, lists);
}

void DevicePage::cmd_Store_Click() {
    Hourglass hourglass;
    // Whatever the page stores and in how many writes, the entries left out are told once, and
    // a Store with nothing changed says so.
    binding::StoreNotice notice;
    try {
        StoreTab(CurrentTab());
        notice.EditsLeft(HasUnstoredChanges());
    } catch (const std::exception& e) {
        Report(e, "cmd_Store_Click", m_frame.storeFailedKey);
    }
}

void DevicePage::StoreTab(int t) {
    PageLists lists = TabLists(t, true);
    // A store that failed keeps the edits: a re-read would put the file's values over them.
    if (binding::StoreFailed(
            binding::gfla_StoreSmartControls(lists.Controls, lists.Linked, lists.Tags)))
        return;
    if (!Online()) cmd_Read_Click();
}

void DevicePage::DeviceLock(bool state) {
    binding::gs_SetSmartControlsReadOnly(this, state);
}

void DevicePage::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                          const hv::Variant& items, const hv::Variant& qualities) {
    if (count <= 0) return;
    try {
        AnyCallback();
        for (std::size_t g = 0; g < Groups.size(); ++g) {
            auto& group = Groups[g];
            if (!group.Created || group.GroupID != groupId) continue;
            BeforeGroupValues(int(g));
            binding::gs_ApplyCallback(group, values, groupId, count, items, qualities);
            CallbackItems.clear();
            for (const hv::Variant& e : ArrayElements(*items.Get()))
                CallbackItems.push_back(e.ToLong());
            GroupValues(int(g));
            return;
        }
    } catch (const std::exception& e) {
        Report(e, "o_ActiveDevEvents_Callback");
    }
}

void DevicePage::cmd_Help_Click() {
    try {
        gs_GetHelp("ScreenID_" + std::string(m_frame.name) + std::to_string(CurrentTab() + 1));
    } catch (const std::exception& e) {
        Report(e, "cmd_Help_Click");
    }
}

void DevicePage::Form_Activate() {
    try {
        const int t = CurrentTab();
        if (!Online() && t >= 0 && !Tabs[std::size_t(t)].Read) {
            cmd_Read_Click();
            Tabs[std::size_t(CurrentTab())].Read = true;
        }
    } catch (const std::exception& e) {
        Report(e, "Form_Activate");
    }
}

bool DevicePage::HasUnstoredChanges() {
    return HoldsUnstoredEdits(this);
}

bool DevicePage::Form_QueryUnload() {
    try {
        // One question covers every kind of edit.
        if (HasUnstoredChanges() && !gfb_CloseLosingChanges()) return true;
    } catch (const std::exception& e) {
        Report(e, "Form_QueryUnload");
    }
    return false;
}

void DevicePage::closeEvent(QCloseEvent* e) {
    if (Form_QueryUnload()) return e->ignore();
    // A closed page no longer counts as open, though its deletion comes later: whoever asked
    // the pages to close counts them right after.
    Unload();
    e->accept();
}

bool DevicePage::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return QWidget::event(e);
}

void DevicePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Form_Resize();
}

bool DevicePage::eventFilter(QObject* watched, QEvent* e) {
    // The tabs' least size is known once their layout request has been handled.
    if (watched == tab_Form && e->type() == QEvent::LayoutRequest && !m_refitQueued) {
        m_refitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refitQueued = false;
                if (!m_closing) FitToTabs();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

namespace {

// A caption of several words on two lines, broken at the blank that leaves the shorter
// longest line.
QString TwoLines(const QString& caption, const QFontMetrics& metrics) {
    QString best = caption;
    int widest = metrics.horizontalAdvance(caption);
    for (qsizetype at = caption.indexOf(' '); at > 0; at = caption.indexOf(' ', at + 1)) {
        const int w = std::max(metrics.horizontalAdvance(caption.left(at)),
                               metrics.horizontalAdvance(caption.mid(at + 1)));
        if (w < widest) {
            widest = w;
            best = caption.left(at) + '\n' + caption.mid(at + 1);
        }
    }
    return best;
}

int WidestLine(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

}  // namespace

// Captions that do not all stand on one line in `width` (none where it is negative) take two
// lines each: a shortened caption ("Double ...") may no longer tell its tab from another.
bool DevicePage::BreakTabCaptions(QTabBar* tabs, int width) {
    const QFontMetrics metrics = tabs->fontMetrics();
    std::vector<QString> whole(static_cast<std::size_t>(tabs->count()));
    // The bar's own room beside the texts, and the texts on one line each.
    int oneLine = tabs->sizeHint().width();
    for (int i = 0; i < tabs->count(); ++i) {
        QString& caption = whole[static_cast<std::size_t>(i)];
        caption = tabs->tabText(i);
        const int shown = WidestLine(caption, metrics);
        caption.replace('\n', ' ');
        if (tabs->isTabVisible(i)) oneLine += metrics.horizontalAdvance(caption) - shown;
    }
    const bool broken = width >= 0 && oneLine > width;
    // Only a changed caption is set: each setting lays the bar out, which fits the page anew.
    for (int i = 0; i < tabs->count(); ++i) {
        const QString& caption = whole[static_cast<std::size_t>(i)];
        const QString shown = broken ? TwoLines(caption, metrics) : caption;
        if (tabs->tabText(i) != shown) tabs->setTabText(i, shown);
    }
    return broken;
}

void DevicePage::FitToTabs() {
    if (!m_fitsTabs) {
        m_fitsTabs = true;
        tab_Form->installEventFilter(this);
    }
    const double tpp = TwipsPerPixel(this);
    const auto px = [tpp](double twips) { return int(twips / tpp + 0.5); };
    // The room Form_Resize leaves around the tabs: beside them, and below for the buttons.
    const QSize around(tab_Form->x() + px(25), tab_Form->y() + px(840));
    // Every tab's caption in sight, without the bar's scroll arrows, as far as the main
    // window's child area allows: wider, the area would scroll to the page's buttons.
    QTabBar* tabs = tab_Form->tabBar();
    const auto* sub = qobject_cast<const QMdiSubWindow*>(parentWidget());
    QSize room;
    if (sub && sub->mdiArea()) {
        const QMargins frame = sub->contentsMargins();
        room = sub->mdiArea()->maximumViewportSize() -
               QSize(frame.left() + frame.right(), frame.top() + frame.bottom()) - around;
    }
    const bool twoLines = BreakTabCaptions(tabs, room.isValid() ? room.width() - px(120) : -1);
    QSize need = tab_Form->minimumSizeHint();
    int bar = tabs->sizeHint().width() + px(120);
    if (room.isValid()) {
        bar = std::min(bar, room.width());
        // Rows that scroll stand no taller than the child area: the page's buttons stay in view.
        if (tab_Form->findChild<QScrollArea*>("scr_Rows"))
            need.setHeight(std::min(need.height(), room.height()));
    }
    // Where the captions cannot all stand whole, they are shortened rather than scrolled: a
    // scrolled bar hides the tabs beside the chosen one. Each keeps its whole caption as its
    // tooltip. The bar would shorten a caption of two lines as if it were one: those stand
    // as they are.
    // Set on a change only: the bar relays itself out on every setting, which would fit the
    // page anew.
    const Qt::TextElideMode elide = twoLines ? Qt::ElideNone : Qt::ElideRight;
    if (tabs->elideMode() != elide || tabs->usesScrollButtons()) {
        tabs->setUsesScrollButtons(false);
        tabs->setElideMode(elide);
    }
    const bool ownTips = tabs->property("hv_captionTips").toBool();
    for (int i = 0; i < tabs->count(); ++i)
        if (ownTips || tabs->tabToolTip(i).isEmpty())
            tabs->setTabToolTip(i, WithoutAccelerator(tabs->tabText(i).replace('\n', ' ')));
    tabs->setProperty("hv_captionTips", true);
    need.setWidth(std::max(need.width(), bar));
    need += around;
    setMinimumSize(need);
    if (width() < need.width() || height() < need.height()) resize(size().expandedTo(need));
    // Rows that scroll, grown downwards past the child area's bottom: moved up as far as the
    // area has room.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
        sub && sub->mdiArea() && sub->isVisible() &&
        tab_Form->findChild<QScrollArea*>("scr_Rows")) {
        const int past = sub->geometry().bottom() - sub->mdiArea()->viewport()->rect().bottom();
        if (past > 0) sub->move(sub->x(), std::max(0, sub->y() - past));
    }
}

void DevicePage::Form_Resize() {
    std::int32_t w = 0, h = 0;
    if (!gfb_CheckMinimumFormSize(this, m_frame.minWidth, m_frame.minHeight, w, h)) return;
    const double tpp = TwipsPerPixel(this);
    const auto px = [tpp](double twips) { return int(twips / tpp + 0.5); };
    tab_Form->setGeometry(tab_Form->x(), tab_Form->y(), px(w - 25), px(h - 840));
    const int top = tab_Form->y() + tab_Form->height() + px(75);
    cmd_Read->move(cmd_Read->x(), top);
    cmd_Store->move(cmd_Store->x(), top);
    // From the right edge, each button at its own width: a longer caption of Help (another
    // language) stays inside the window. Equal widths give the usual places.
    const int helpLeft = px(w) - cmd_Help->width() - px(170);
    cmd_Help->move(helpLeft, top);
    cmd_Close->move(helpLeft - px(105) - cmd_Close->width(), top);
}

void DevicePage::Unload() {
    if (m_closing) return;
    m_closing = true;
    for (const auto& c : m_deviceEvents) disconnect(c);
    s_RemoveGroups();
    auto& settings = Ctx().o_AppSettings;
    if (settings && m_unitsHandler >= 0) settings->RemoveOutputUnitsChange(m_unitsHandler);
    if (settings && m_counted) {
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        if (m_frame.deviceForm)
            settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() - 1));
        m_counted = false;
    }
    fl_SaveWindowState(this);
    o_ActiveDevice.reset();
}

}  // namespace gdx::pages
