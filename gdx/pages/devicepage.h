// DevicePage: the one frame of gdx's tabbed configuration pages of the active device. A page is
// a tab control with bound widgets on each tab and the Read, Store, Close and Help buttons. Its
// read groups live at the device object: a tab's groups are created on the tab's first visit
// while the device is on line, only the shown tab's groups have their callbacks on, and values
// arrive through the device's Callback. Off line each tab is read once, synchronously, and
// Store writes through the device object as well.
//
// A page derives from DevicePage, builds its controls on TabPage(i) in its constructor, fills
// Tabs and Groups, and overrides only what it does beyond the frame: the lists of a tab or a
// group, what a group's values or an off-line read mean to it, and its own tab, read and store
// rules (using the frame's group helpers). The opener calls Form_Load once, then shows it.
// UI thread only.
#pragma once

#include <QColor>
#include <QFormLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

class QTabBar;

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/model/activate.h"

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

enum class Ctl : int;
struct PageRow;

// The looks of a page's plain entry controls (a bound widget shows its own state).
inline const QColor kColorAgrees(255, 255, 255);
inline const QColor kColorModified(255, 255, 0);  // unstored change or no valid entry
inline const QColor kColorRefused(255, 0, 0);     // refused by the device or failed read
// Whether a plain control is marked as holding an unstored change.
bool IsMarkedModified(const QWidget* w);
// An entry that an automatic box governs, put back as the device has it when the user sets the
// box back: it shows `value`, the device's, and holds no unstored change, so that a box ticked
// and set back leaves nothing for a Store to write.
void PutBack(QObject* entry, const QVariant& value);
// Whether the form holds an edit not yet stored in its bound controls or its grids. A page's
// plain controls are its own to add: their mark also stands for an entry not yet read.
bool HoldsUnstoredEdits(QWidget* form);
// White or yellow (bold) by `modified`, red (bold) for `refused`; a locked look is the
// button-face colour in regular text.
void MarkPlain(QWidget* w, bool modified, bool refused = false);
void MarkLocked(QWidget* w);
// The colour a plain control was marked with; invalid for one never marked.
QColor PlainMark(const QWidget* w);

// What the binding procedures take for one read, group or store.
struct PageLists {
    binding::ControlList Controls;
    binding::ControlList Linked;
    std::vector<binding::MultiControlTag> Tags;
};

struct PageTab {
    std::string CaptionKey;
    FeatureSupport Support;
    std::vector<int> Groups;  // indexes into DevicePage::Groups
    bool Read = false;        // read once while off line
};

class DevicePage : public QWidget {
    Q_OBJECT
public:
    ~DevicePage() override;

    // The frame's load: bound widgets, counters, caption, tab support, window list and place,
    // then the first visit of the tabs. Errors are reported under "Form_Load".
    void Form_Load();

    // The handlers of the frame, public for the opener and for tests.
    void tab_Form_Click();
    void cmd_Read_Click();
    void cmd_Store_Click();
    void cmd_Help_Click();
    void Form_Activate();
    // The unstored-changes question: true when the page is to stay open.
    bool Form_QueryUnload();

    int CurrentTab() const { return tab_Form->currentIndex(); }
    // Makes tab i current and runs the tab change once.
    void SelectTab(int i);
    bool TabShown(int i) const { return tab_Form->isTabVisible(i); }
    const binding::SmartControlGroup& Group(int i) const { return Groups[std::size_t(i)]; }
    const PageTab& Tab(int i) const { return Tabs[std::size_t(i)]; }

    QTabWidget* tab_Form;
    QPushButton* cmd_Read;
    QPushButton* cmd_Store;
    QPushButton* cmd_Close;
    QPushButton* cmd_Help;

    // A main-window command the page starts (the preferences dialogs); the opener sets it.
    std::function<void(const QString& command)> RunMainCommand;

protected:
    struct Frame {
        const char* name;        // the form's Name
        const char* captionKey;  // the form's Tag
        const char* tabStem;     // the tab control's Tag
        int tabCount;
        int initialWidth, initialHeight;  // twips
        int minWidth, minHeight;          // twips
        const char* storeFailedKey = "APPID_STORE_FAILED";
        const char* readFailedKey = "APPID_READFAILED_ERRMSG";
        bool deviceForm = true;  // counted in DeviceFormCount as well as FormCount
    };
    DevicePage(const Frame& frame, QWidget* parent);

    // The container of tab i's controls.
    QWidget* TabPage(int i) const;
    // Builds a table of rows onto tab i (BuildRows) and keeps them as the tab's declared rows,
    // which give the tab's default lists and keyboard order. Several tables of one tab add up.
    std::vector<QWidget*> BuildTab(int i, QLayout* layout, std::span<const PageRow> rows);
    std::vector<QWidget*> BuildTab(int i, QLayout* layout, std::initializer_list<PageRow> rows);

    // ---- what a page gives the frame ----
    // The lists of a tab for reading (forStore false) or storing. By default those of its
    // declared rows: each bound control but labels, and one record per register that check
    // boxes of bits or option buttons share.
    virtual PageLists TabLists(int tab, bool forStore);
    // The lists a group is created with; by default its tab's read lists.
    virtual PageLists GroupLists(int group);
    // The controls of tab t in their tab order, between the tab control and the buttons; by
    // default its declared rows that take the focus, in table order.
    virtual std::vector<QWidget*> TabOrder(int tab);
    // Steps of the page's load around the frame's: before the bound widgets are prepared,
    // after it, and after the tabs' first visit.
    virtual void BeforeBinding() {}
    virtual void AfterBinding() {}
    virtual void AfterFirstVisit() {}
    // Whether tab i shows, after its support record passed.
    virtual bool TabAllowed(int) { return true; }
    // Whether tab i shows, given its support record's answer; a page whose own rules override
    // the record replaces this.
    virtual bool TabVisible(int i, bool supported) { return supported && TabAllowed(i); }
    // A group's values arrived (after the binding applied them); any event with items first.
    virtual void AnyCallback() {}
    // The presentation units changed; the frame has given every bound widget its new unit.
    virtual void OutputUnitsChanged() {}
    virtual void BeforeGroupValues(int) {}
    virtual void GroupValues(int) {}
    // The tab change, the Read and the Store of one tab; the frame's by default.
    virtual void TabChange(int tab);
    virtual void ReadOnline(int tab);
    virtual void ReadOffline(int tab);
    virtual void StoreTab(int tab);
    // After an off-line read whose device read succeeded.
    virtual void AfterOfflineRead(int, PageLists&) {}
    // Device events beyond the frame's.
    virtual void DeviceDisconnected() { s_RemoveGroups(); }
    virtual void DeviceLock(bool state);
    // Unstored edits of any kind for the unload question (HoldsUnstoredEdits by default).
    virtual bool HasUnstoredChanges();

    // ---- group helpers ----
    void SwitchOff(int group);
    void SwitchOn(int group);
    // Switches it on, or creates it from its lists.
    void EnableOrCreate(int group);
    void Create(int group, const PageLists& lists);
    void Recreate(int group);
    void Destroy(int group);
    void s_RemoveGroups();
    // The keyboard order: the tab control, the shown tab's TabOrder, the four buttons.
    void s_SetTabOrder();
    // Switches the groups of every tab but t off and t's on (creating them).
    void ShowGroupsOf(int tab);

    bool Online() const;

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::vector<PageTab> Tabs;
    std::vector<binding::SmartControlGroup> Groups;
    // The item numbers of the delivery that GroupValues answers.
    std::vector<std::int32_t> CallbackItems;
    const Frame m_frame;

protected:
    // Grows the window until its tabs hold their controls at their sizes; the window is kept at
    // least that large.
    void FitToTabs();
    static bool BreakTabCaptions(QTabBar* tabs, int width);
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    void Form_Resize();
    void Report(const std::exception& e, const char* procedure, const char* key = nullptr);
    void Unload();

    struct DeclaredRow {
        QWidget* control;
        Ctl kind;
        std::string tag;
        bool input;
        bool shared;  // a bit of a bit field or a value of an enumeration
    };
    std::vector<std::vector<DeclaredRow>> m_rows;  // by tab
    std::vector<QMetaObject::Connection> m_deviceEvents;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_closing = false;
    // Fitted to its tabs once, the window follows their least size as rows show and hide.
    bool m_fitsTabs = false;
    bool m_refitQueued = false;
};

// Shows the hourglass over the program while it lives.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
