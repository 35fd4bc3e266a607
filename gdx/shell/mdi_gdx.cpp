#include "gdx/shell/mdi_gdx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <filesystem>

#include "gdx/binding/controlprops.h"
#include "gdx/comm/commsettings.h"
#include "gdx/comm/configuredevice.h"
#include "gdx/comm/devicecompare.h"
#include "gdx/comm/fieldbus.h"
#include "gdx/comm/searchdevice.h"
#include "gdx/comm/startcheck.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/preferences.h"
#include "gdx/core/ui/progress.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/user.h"
#include "gdx/shell/about.h"
#include "gdx/shell/closerequest.h"
#include "gdx/shell/commands.h"
#include "gdx/shell/deviceconfig.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/splash.h"
#include "gdx/shell/stateoptions.h"

namespace gdx {

namespace {
constexpr const char* kGlobal = "bas_GlobalProcedures";
constexpr const char* kDockKey = "Software\\Orvik\\GDX\\DockState";
// The panes' first-start sizes: the explorer's width in characters, the information window's
// height in lines.
constexpr int kExplorerColumns = 29;
constexpr int kInfoLines = 4;

cls_AppSettings& Settings() {
    if (!Ctx().o_AppSettings) Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
    return *Ctx().o_AppSettings;
}

// True when the installed device-description package carries its own dirty mark.
bool gfb_IsIniFilesDirty() {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key("Software\\Orvik\\IniFiles");
    const std::string dirty = TextOf(r.Value("DirtyIniFileVersion"));
    return !dirty.empty() && dirty == TextOf(r.Value("IniFileVersion"));
}
}  // namespace

Mdi_GDX::Mdi_GDX(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Mdi_GDX");
    binding::Set(this, "Tag", "APPID_GDXMDI");
    m_mdi = new QMdiArea(this);
    // A child window larger than the area stays reachable.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub && sub->widget()) s_SetAsActive(sub->widget());
    });
    m_mdi->setObjectName("MdiArea");
    setCentralWidget(m_mdi);
    BuildMenus();
    BuildToolbars();
    BuildPanes();
    BuildStatusBar();
    tmr_LiveVal.setInterval(3000);
    tmr_StatusBarWarning.setInterval(500);
    connect(&tmr_LiveVal, &QTimer::timeout, this, [this] { tmr_LiveVal_Timer(); });
    connect(&tmr_StatusBarWarning, &QTimer::timeout, this,
            [this] { tmr_StatusBarWarning_Timer(); });
    connect(this, &Mdi_GDX::DiagnosticsCheckDue, this, [this] { ShowDiagnosticsCheck(); });
    InstallShell();
    ShowConfigReport = [this] { s_ShowConfigReport(); };
    StartRecordArchiveMovie = [this](const std::string& base, const std::string& folder) {
        return RecordArchiveMovie(base, folder);
    };
    const int minimum = static_cast<int>(kMinMainTwips / TwipsPerPixel(this));
    setMinimumSize(minimum, minimum);
    m_closeFilter = MainCloseFilter::Install(*this);
}

Mdi_GDX::~Mdi_GDX() {
    m_closeFilter.reset();
    QObject::disconnect(m_deviceEvents);
    // The child windows go with the window's widgets, after its own members: they no longer
    // report to the list.
    for (QWidget* form : m_windowForms) QObject::disconnect(form, nullptr, this, nullptr);
    m_windowForms.clear();
    // The MDI children go while the window is still whole: some tell it they close.
    if (m_mdi)
        for (QMdiSubWindow* sub : m_mdi->subWindowList()) delete sub;
    Ctx().Shell = {};
    Ctx().ProgressBarChanged = nullptr;
    delete m_operationBar.data();
}

void Mdi_GDX::InstallShell() {
    ShellServices& s = Ctx().Shell;
    s.AddInfoText = [this](const std::string& t) { gs_AddInfoText(t); };
    s.UpdateMainCaption = [this] { gs_UpdateMainCaption(); };
    s.CustomizeDeviceStateOptions = [this] { gs_CustomizeDeviceStateOptions(); };
    s.ProgressBarShow = [this](std::int32_t sec, const std::string& op) {
        gs_ProgressBarShow(sec, op);
    };
    s.ProgressBarHide = [this] { gs_ProgressBarHide(); };
    s.PresentingLiveValues = [this] { s_PresentingLiveValues(); };
    s.RemoveLiveValGrp = [this] { s_RemoveLiveValGrp(); };
    s.LoadDeviceTree = [this] { m_explorer->gs_LoadDeviceTree(); };
    s.RefreshDeviceTree = [this](std::int32_t action, const std::string& text,
                                 const std::string& type, bool state, std::int32_t index) {
        m_explorer->gs_RefreshDeviceTree(action, text, type, state, index);
    };
    s.MarkActiveDeviceNode = [this](std::int32_t i) { m_explorer->gs_MarkActiveDeviceNode(i); };
    s.EnableDeviceTree = [this](bool enabled) { m_explorer->Tree()->setEnabled(enabled); };
    s.MsgBox = [](const std::string& text, std::int32_t style, const std::string& title) {
        return gfl_StyleMsgBox(text, style, title);
    };
    s.MsgBoxWithLink = [](const std::string& text, const std::string& text2, std::int32_t style,
                          const std::string& title) {
        return gfl_MsgBoxWithLink(text, text2, style, title);
    };
    s.UniversalMsgBox = [](const std::string& text, std::int32_t style, bool& dontShow,
                           const std::string& title, const std::string& checkText) {
        return gfl_UniversalMsgBox(text, style, dontShow, title, checkText);
    };
    s.ChangeFormCaptions = [this](const std::string& name) { s_ChangeFormCaptions(name); };
    // After the connect that asks for it has ended: the program is busy until then.
    s.GuidedSetup = [this] { QTimer::singleShot(0, this, [this] { Mnu_GuidedSetup_Click(); }); };
    gs_InstallSearchDevice(this);
    gs_InstallDeviceCompare(this);
    InstallProgressWindow();
    InstallCommLog();
}

void Mdi_GDX::BuildMenus() {
    for (const MenuDef& m : MainMenus()) {
        QMenu* menu = menuBar()->addMenu(Q(m.tag));
        menu->setObjectName(m.name);
        // An entry that is off tells why when pointed at; the others carry no tip.
        menu->setToolTipsVisible(true);
        binding::Set(menu, "Tag", m.tag);
        m_actions[m.name] = menu->menuAction();
        menu->menuAction()->setObjectName(m.name);
        binding::Set(menu->menuAction(), "Tag", m.tag);
        std::map<QString, QMenu*> subs;
        for (const MenuItemDef& item : m.items) {
            QMenu* into = menu;
            if (item.submenu) {
                QMenu*& sub = subs[item.submenu];
                if (!sub) {
                    sub = menu->addMenu(Q("APPID_MDIGDX_MNUVIEWTOOLBARS"));
                    sub->setObjectName(item.submenu);
                    binding::Set(sub, "Tag", "APPID_MDIGDX_MNUVIEWTOOLBARS");
                    sub->menuAction()->setObjectName(item.submenu);
                    binding::Set(sub->menuAction(), "Tag", "APPID_MDIGDX_MNUVIEWTOOLBARS");
                    m_actions[item.submenu] = sub->menuAction();
                }
                into = sub;
            }
            QAction* a = std::string_view(item.tag) == "-" ? into->addSeparator()
                                                           : into->addAction(Q(item.tag));
            a->setObjectName(item.name);
            binding::Set(a, "Tag", item.tag);
            a->setCheckable(item.checkable);
            m_actions[item.name] = a;
            const QString name = item.name;
            if (std::string_view(item.tag) != "-")
                connect(a, &QAction::triggered, this, [this, name] {
                    // A checkable item's mark is the state it shows, not the click's.
                    if (QAction* act = Action(name); act->isCheckable())
                        act->setChecked(!act->isChecked());
                    MenuCommand(name);
                });
        }
    }
}

void Mdi_GDX::BuildToolbars() {
    for (const ToolbarDef& t : MainToolbars()) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(t.name);
        addToolBar(Qt::TopToolBarArea, bar);
        m_toolbars[t.name] = bar;
        for (const auto& [command, tag] : t.buttons) {
            QAction* a = Action(command);
            if (!a) {
                // The General toolbar's edit buttons have no menu item of their own.
                a = new QAction(Q(tag), this);
                a->setObjectName(command);
                m_actions[command] = a;
                const QString name = command;
                connect(a, &QAction::triggered, this, [this, name] { MenuCommand(name); });
            }
            bar->addAction(a);
            binding::Set(bar->widgetForAction(a), "Tag", tag);
        }
    }
}

void Mdi_GDX::BuildPanes() {
    struct P {
        const char* pane;
        const char* item;
        const char* tag;
        Qt::DockWidgetArea area;
    };
    for (const P& p : {P{"FDPane_DevList", "Mnu_DeviceExplorer", "APPID_COMMON_DEVICEEXPLORER",
                         Qt::LeftDockWidgetArea},
                       P{"FDPane_DevConfig", "Mnu_ConfigTab", "APPID_MDIGDX_MNUCONFIGTAB",
                         Qt::RightDockWidgetArea},
                       P{"FDPane_InfoWind", "Mnu_InfoWind", "APPID_COMMON_INFORMATIONWINDOW",
                         Qt::BottomDockWidgetArea}}) {
        auto* dock = new QDockWidget(this);
        dock->setObjectName(p.pane);
        binding::Set(dock, "Tag", p.tag);
        addDockWidget(p.area, dock);
        m_panes[p.pane] = dock;
        QAction* item = Action(p.item);
        connect(dock, &QDockWidget::visibilityChanged, this,
                [dock, item](bool) { item->setChecked(!dock->isHidden()); });
    }
    m_explorer = new Frm_DeviceExplorer(this);
    m_panes["FDPane_DevList"]->setWidget(m_explorer);
    m_panes["FDPane_DevConfig"]->setWidget(new Frm_DeviceConfig(this));
    m_infoWindow = new Frm_InfoWindow(m_info);
    m_panes["FDPane_InfoWind"]->setWidget(m_infoWindow);
}

void Mdi_GDX::BuildStatusBar() {
    statusBar()->setObjectName("sta_StatusBar");
    for (int i = 1; i <= 5; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QString("sta_StatusBar_Panel%1").arg(i));
        statusBar()->addWidget(l, i == 5 ? 1 : 0);
        m_panels.push_back(l);
    }
    m_panels[4]->installEventFilter(this);
}

QAction* Mdi_GDX::Action(const QString& name) const {
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* Mdi_GDX::Toolbar(const QString& name) const {
    auto it = m_toolbars.find(name);
    return it == m_toolbars.end() ? nullptr : it->second;
}

QDockWidget* Mdi_GDX::Pane(const QString& name) const {
    auto it = m_panes.find(name);
    return it == m_panes.end() ? nullptr : it->second;
}

void Mdi_GDX::Splash(const std::string& line) {
    if (m_splash) m_splash->s_AddLoadEvent(line);
}

void Mdi_GDX::SetPanel(int i, const QString& text, const QString& tip, const QString& picture) {
    QLabel* p = Panel(i);
    p->setText(text);
    p->setToolTip(tip);
    SetPanelPicture(i, picture);
}

void Mdi_GDX::SetPanelPicture(int i, const QString& picture) {
    AttributesOf(Panel(i)).picture = picture;
}

void Mdi_GDX::ShowAtStart() {
    // The first start fills the screen: at the platform's default size the child windows'
    // buttons lie outside the main area. Once the splash is gone, whose window would follow.
    if (!m_placed)
        showMaximized();
    else
        show();
    gs_KeepWholeOnScreen(this);
}

void Mdi_GDX::MDIForm_Load() {
    try {
        Settings().fl_ReadXDockFloatSettings("");
        LoadDockStates();
        m_placed = LoadWindowPlace(S(objectName())).Left.has_value();
        const double tpp = TwipsPerPixel(this);
        fl_LoadWindowState(this, QSize(static_cast<int>(kSmallestMainPlaceWidthTwips / tpp),
                                       static_cast<int>(kSmallestMainPlaceHeightTwips / tpp)));
        // The start-up's search, settings and message boxes centre on this window before it
        // shows: it stands where it will show from here on.
        if (!m_placed) gs_PlaceMaximised(this);
        Ctx().gb_ServiceMode = false;
        b_ArchiveInProgress = b_ConfigReportOpen = b_GuidedSetupOpened = false;
        m_mdi2Created = false;
        tmr_LiveVal.stop();
        m_warnings.clear();
        Splash("Checking ini files");
        if (gfb_IsIniFilesDirty())
            gfl_MsgBoxWithLink(AppText("APPID_MSG_INIFILESDIRTY"),
                               AppText("APPID_MSG_AFTER_INSTALLING"), kStyleExclamation, "");
        setWindowTitle(AppQ("APPID_GDXMDI"));
        SetPanelPicture(1, "");
        SetPanelPicture(2, "Device");
        SetPanelPicture(3, "AutoSave");
        gs_InitializeApplication();
        gs_UpdateMainCaption();
        gs_CustomizeDeviceStateOptions();
    } catch (const std::exception& e) {
        gs_ReportException(e, objectName().toStdString(), "MDIForm_Load", false);
    }
    unsetCursor();
    CloseSplash();
}

void Mdi_GDX::CloseSplash() {
    if (m_splash) {
        m_splash->s_CloseSplashScreen();
        m_splash = nullptr;
    }
}

void Mdi_GDX::gs_InitializeApplication() {
    try {
        m_info.Reset();
        gb_NIServerStarted = false;
        Splash("Starting communication servers");
        if (const std::int32_t rc = o_User().fl_InitializeServerManager(); rc != 0) {
            std::string text = AppText("APPID_ERRSTR_INIT_SERVER_FAILED");
            // The start's own words name what the code cannot: the file, the program.
            if (!o_User().ServerStartFailure().empty())
                text += "\r\n" + o_User().ServerStartFailure();
            gs_ReportError(rc, text, kGlobal, "gs_InitializeApplication", true);
            throw GdxError(rc, text);
        }
        {
            // The servers run on the first processor on the one system that needs it.
            cls_RegOp product;
            product.Root(HKEY_LOCAL_MACHINE);
            product.Key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
            if (gfb_PinsServers(TextOf(product.Value("ProductName"))))
                for (const char* server : kPinnedServers) gs_SetProcessAffinity(server);
        }
        // The channels of the enabled servers on, the others off; the device list after it.
        bool openCommPref = false, mayAutoSearch = false;
        s_CheckServerSettings(openCommPref, mayAutoSearch,
                              [this](const std::string& line) { Splash(line); });
        Splash("Initializing application environment");
        if (const std::int32_t rc = o_User().fl_LoadDevices(); rc != 0) {
            // The program still starts: the devices that could be read are listed, and the
            // user learns which files were not.
            std::string text = AppText("APPID_ERRSTR_LOAD_DEVICES_FAILED");
            gs_ReportError(rc, text, kGlobal, "gs_InitializeApplication", true);
            std::string files;
            for (const std::string& f : o_User().UnreadableConfigFiles()) files += "\n" + f;
            CloseSplash();
            gfl_StyleMsgBox(files.empty() ? text + " " + AppText("APPID_ERRSTR_LOAD_DEVICES_WHY")
                                          : AppText("APPID_ERRSTR_LOAD_DEVICES_BADFILES") + files,
                            48, Ctx().ProgramTitle);
        }
        Ctx().gb_ServiceMode = false;
        gs_InitializeMenus();
        gs_InitializeToolbars();
        m_explorer->gs_LoadDeviceTree();
        Pane("FDPane_InfoWind")->setVisible(Settings().InfoWindowVisible());
        Pane("FDPane_DevConfig")->setVisible(Settings().ConfigTabVisible());
        Pane("FDPane_DevList")->setVisible(Settings().DeviceExplorerVisible());
        gb_CommLogOpen = false;
        if (Settings().CommLogOnStartup()) MenuCommand("Mnu_CommLog");
        const bool search = !openCommPref && Settings().AutoSearchOnStartup() && mayAutoSearch &&
                            Ctx().gb_ConfigFolderExists;
        // The start-up's search or settings window stands alone: left up, the splash would
        // stand behind it for the whole search. The main window shows once its load has ended.
        if (openCommPref || search) CloseSplash();
        if (openCommPref) {
            QCoreApplication::processEvents();
            MenuCommand("Mnu_CommPref");
        } else if (search) {
            MenuCommand("Mnu_SearchDevice");
        }
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kGlobal, "gs_InitializeApplication", true);
        throw;
    }
}

void Mdi_GDX::gs_InitializeMenus() {
    try {
        for (auto& [name, a] : m_actions) {
            const QString tag = binding::Get(a, "Tag").toString();
            if (!name.toLower().startsWith("mnu_") || tag.isEmpty() || tag == "-") continue;
            a->setText(AppQ(tag.toStdString()));
        }
        // Many items share their texts with captions that carry no accelerator; each item of
        // a menu, and each menu of the bar, is still reached from the keyboard.
        std::vector<QWidget*> menus{menuBar()};
        for (QMenu* m : menuBar()->findChildren<QMenu*>()) menus.push_back(m);
        for (QWidget* m : menus) {
            QList<QAction*> items;
            QStringList texts;
            for (QAction* a : m->actions())
                if (!a->isSeparator() && !a->objectName().startsWith("Mnu_OpenWin")) {
                    items << a;
                    texts << a->text();
                }
            const QStringList marked = WithAccelerators(texts);
            for (qsizetype i = 0; i < items.size(); ++i) items[i]->setText(marked[i]);
        }
        for (auto& [name, a] : m_actions)
            if (auto* menu = findChild<QMenu*>(name)) menu->setTitle(a->text());
    } catch (const std::exception&) {
        QMessageBox::information(this, AppQ("APPID_APPNAME"), AppQ("APPID_INITMENU_FAILED_ERRMSG"));
    }
}

void Mdi_GDX::gs_InitializeToolbars() {
    try {
        b_DisableAllTools = true;
        for (const ToolbarDef& t : MainToolbars()) {
            QToolBar* bar = Toolbar(t.name);
            for (const auto& [command, tag] : t.buttons) {
                bar->widgetForAction(Action(command))->setToolTip(AppQ(tag));
                // The buttons without a menu item take their words here, not with the menus.
                if (!QString(command).toLower().startsWith("mnu_"))
                    Action(command)->setText(AppQ(tag));
            }
        }
        bool* flags[] = {&b_DeviceToolbarOn, &b_ConfigToolbarOn, &b_ViewToolbarOn,
                         &b_ServiceToolbarOn, &b_GeneralToolbarOn};
        int i = 0;
        for (const ToolbarDef& t : MainToolbars()) {
            bool& flag = *flags[i++];
            flag = Settings().fb_GetToolbarStatus(t.settingsName);
            Toolbar(t.name)->setVisible(flag);
            Action(t.menuItem)->setChecked(flag);
            if (flag) b_DisableAllTools = false;
        }
    } catch (const std::exception&) {
        QMessageBox::information(this, AppQ("APPID_APPNAME"),
                                 AppQ("APPID_INITTOOLBAR_FAILED_ERRMSG"));
    }
}

void Mdi_GDX::gs_UpdateMainCaption() {
    try {
        const QString title = AppQ("APPID_GDXMDI");
        cls_User& user = o_User();
        if (user.ActiveDevice() != 0) {
            auto dev = user.fo_GetDeviceFromList(user.ActiveDevice());
            if (!dev) throw GdxError(91, "Object variable or With block variable not set");
            const QString name = Q(dev->LogicalDeviceName());
            if (dev->DeviceState()) {
                SetPanel(1, AppQ("APPID_COMMON_ONLINE"), AppQ("APPID_COMMON_ONLINE"), "Online");
                QString caption = title + " - [" + name + "]";
                if (dev->SimulationMode) caption += AppQ("APPID_FRMSIMMODE_MDI_CAPTION");
                setWindowTitle(caption);
            } else {
                SetPanel(1, AppQ("APPID_COMMON_OFFLINE"), AppQ("APPID_COMMON_OFFLINE"), "Offline");
                setWindowTitle(title + " - [" + name + "] - " + AppQ("APPID_GLBLS_DEVOFFLINE"));
            }
            const QString tip =
                name + " [" + Q(dev->DeviceTypeName()) + " " + Q(dev->DeviceVersion()) + "]";
            SetPanel(2, tip, tip, Q(dev->DeviceType()).toUpper());
        } else {
            setWindowTitle(title);
            SetPanel(1, "", "", "");
            // Devices in the list, none chosen: "no devices found" would read wrong.
            const QString none = AppQ(user.DeviceCount() > 0 ? "APPID_MDIGDX_STA_NODEVICESELECTED"
                                                             : "APPID_COMMON_NODEVICES");
            Panel(2)->setText(none);
            Panel(2)->setToolTip(none);
        }
        if (Settings().AutoSaveConfigMode()) {
            SetPanelPicture(3, "AutoSave");
            Panel(3)->setToolTip(AppQ("APPID_MDIGDX_STA_AUTOSAVEON"));
        } else {
            SetPanelPicture(3, "NoAutoSave");
            Panel(3)->setToolTip(AppQ("APPID_MDIGDX_STA_AUTOSAVEOFF"));
        }
        const QString access =
            AppQ(Ctx().gb_ServiceMode ? "APPID_MDIGDX_SERVICEMODE" : "APPID_MDIGDX_STAUSER");
        Panel(4)->setText(access);
        Panel(4)->setToolTip(access);
        Panel(5)->setText("");
        Panel(5)->setToolTip("");
    } catch (const std::exception& e) {
        QMessageBox::information(this, AppQ("APPID_COMMON_ERROR"), e.what());
    }
}

DeviceStateInputs Mdi_GDX::ActiveStateInputs() {
    DeviceStateInputs in;
    cls_User& user = o_User();
    if (user.ActiveDevice() != 0) {
        auto dev = user.fo_GetDeviceFromList(user.ActiveDevice());
        if (!dev) throw GdxError(91, "Object variable or With block variable not set");
        in.present = true;
        in.online = dev->DeviceState();
        in.type = dev->DeviceType();
        in.protocol = dev->Protocol();
        in.capLock = dev->CapabilityLockDevice;
        in.capRestart = dev->CapabilityRestartDevice;
        in.capSurface = dev->CapabilitySurfaceSearch;
        in.capFactory = dev->CapabilityFactSettings;
        in.capUpload = dev->CapabilityUploadFirmware;
        in.serviceMode = Ctx().gb_ServiceMode;
    }
    return in;
}

void Mdi_GDX::gs_CustomizeDeviceStateOptions() {
    try {
        const DeviceStateInputs in = ActiveStateInputs();
        for (const auto& [name, enabled] : DeviceStateOptions(in)) {
            QAction* a = Action(Q(name));
            if (!a) continue;
            a->setEnabled(enabled);
            // A menu entry's and a toolbar button's tip says why its command is off, as the
            // pane's buttons do; an entry that is on keeps the toolkit's tip, its caption,
            // which a menu does not show.
            const QString why = enabled ? QString() : DisabledReason(Q(name));
            a->setToolTip(why.isEmpty() ? QString() : CommandCaption(Q(name)) + "\n" + why);
        }
        if (auto* pane = findChild<Frm_DeviceConfig*>()) pane->RefreshTips();
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kGlobal, "gs_CustomizeDeviceStateOptions", true);
        throw;
    }
}

void Mdi_GDX::gs_AddInfoText(const std::string& text) {
    m_info.gs_PushInfoMessage(text);
    m_infoWindow->gs_ShowInfoMessages();
}

bool Mdi_GDX::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Panel(5) && e->type() == QEvent::MouseButtonRelease) sta_StatusBar_PanelClick(5);
    return QMainWindow::eventFilter(watched, e);
}

void Mdi_GDX::MenuCommand(const QString& name) {
    if (BusyRefuses(name)) return;
    QAction* a = Action(name);
    if (!a) return;
    // The panes, the step list and the pages reach commands the menu has disabled: the user
    // is told why rather than left with a click that does nothing. A handler that tests the
    // device before its enabled state says why in words of its own.
    static const QStringList kChecksItsOwnDevice = {"Mnu_SimulationMode"};
    if (!a->isEnabled() && !kChecksItsOwnDevice.contains(name)) return ExplainDisabledCommand(name);
    RunCommand(name);
}

void Mdi_GDX::RunCommand(const QString& name) {
    if (RunServiceCommand(name)) return;
    if (RunReportCommand(name)) return;
    if (RunDeviceCommand(name)) return;
    if (name == "Mnu_Exit") {
        close();
    } else if (name == "Mnu_AppPref") {
        Frm_AppSettings prefs(this);
        connect(&prefs, &Frm_AppSettings::LiveValuesChanged, this,
                [this] { s_PresentingLiveValues(); });
        connect(&prefs, &Frm_AppSettings::MainCaptionChanged, this,
                [this] { gs_UpdateMainCaption(); });
        connect(&prefs, &Frm_AppSettings::InfoMessage, this,
                [this](const QString& t) { gs_AddInfoText(S(t)); });
        prefs.exec();
    } else if (name == "Mnu_OpenWin") {
        Mnu_OpenWin_Click(0);
    } else if (name == "Mnu_SearchDevice") {
        gs_ShowSearchDevice(-1, "");
    } else if (name == "Mnu_CommPref") {
        Frm_CommSettings settings(this);
        settings.exec();
    } else if (name == "Mnu_ConfigureDevice") {
        Dlg_ConfigureDevice configure(this);
        configure.exec();
    } else if (name == "Mnu_AboutGDX") {
        Frm_About about(this);
        about.exec();
    } else if (name == "Mnu_Contents") {
        gs_ShowHelpContents();
    } else if (name == "Mnu_Index") {
        gs_ShowHelpIndex();
    } else if (name == "mnu_Search") {
        gs_ShowHelpSearch();
    }
}

// Dock layout: the window's state under the user's DockState key, value "Top".
void Mdi_GDX::SaveDockStates() {
    cls_RegOp r;
    r.Root(HKEY_CURRENT_USER);
    r.Key(kDockKey);
    r.Value("Top", RegValue(saveState().toBase64().toStdString()));
}

void Mdi_GDX::LoadDockStates() {
    cls_RegOp r;
    r.Root(HKEY_CURRENT_USER);
    r.Key(kDockKey);
    const std::string state = TextOf(r.Value("Top"));
    if (state.empty() || !restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state))))
        FirstStartDockSizes();
}

// The panes' own size hints leave too small a child area on a laptop's screen for the device
// pages: the explorer as wide as its longest device line, the information window a few lines
// high.
void Mdi_GDX::FirstStartDockSizes() {
    const QFontMetrics fm(font());
    QDockWidget* list = m_panes["FDPane_DevList"];
    QDockWidget* config = m_panes["FDPane_DevConfig"];
    QDockWidget* info = m_panes["FDPane_InfoWind"];
    // The configuration pane keeps its buttons' width.
    resizeDocks(
        {list, config},
        {fm.horizontalAdvance(QString(kExplorerColumns, QChar('x'))), config->sizeHint().width()},
        Qt::Horizontal);
    resizeDocks({info}, {fm.lineSpacing() * (kInfoLines + 2)}, Qt::Vertical);
}

}  // namespace gdx
