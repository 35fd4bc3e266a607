// The device explorer in the loaded main window over a staged configuration folder: the tree
// of folders and devices, activation by a click, the context menu, names edited in place,
// new, renamed, deleted and moved folders.
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/movefolder.h"
#include "gdx/shell/newdevice.h"
#include "gdx/shell/selectdevice.h"
#include "gdx/shell/tests/shell_fixture.h"
#include "platform/forms/wait.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using gdx::Frm_DeviceExplorer;
using gdx::Q;
using gdx::S;

// Turns the wait's outcome into a plain bool for ASSERT_TRUE: true when the condition was met,
// false for any other result, such as the twenty seconds running out. Tests use it where a result
// may arrive through the event loop after the call that asked for it has returned.
bool Eventually(const std::function<bool()>& done) {
    return hv::forms::WaitFor(done, std::chrono::seconds(20), nullptr) ==
           hv::forms::WaitResult::Done;
}

// An inode number stays with a file through a rename, while a copy gets its own, so equal numbers
// before and after show that the entry itself was moved. 0 stands for a failed stat; take the
// first number while the path still exists.
ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Bold type is how the tree marks the active device, so this is the visible side of
// ActiveDevice().
bool IsBold(QTreeWidgetItem* n) {
    return n->font(0).bold();
}

// Fixture over the shared shell: staging has to come first, then Load, then ShowExplorer, which
// fills ex and tree. LoadPlant does all three for the plant that most tests share.
class Explorer : public gdx_test::Shell {
protected:
    // Tank1 and Tank2 in Plant, Tank3 in Plant/North, Tank4 directly in the folder.
    void LoadPlant() {
        // Creates Plant on the way to North. Folders and device files are staged ahead of Load so
        // that the first tree the window builds already holds them.
        fs::create_directories(cfg / "Plant" / "North");
        fs::create_directories(cfg / "Empty");
        Device("Tank3", "0", cfg / "Plant" / "North");
        Device("Tank4", "0", cfg);
        Load({"Tank1", "Tank2"});
        ShowExplorer();
    }
    // Needs a loaded window. Size and visibility matter because the click tests aim at item
    // rectangles in the viewport, and Editor() accepts a label editor only when it is visible.
    void ShowExplorer() {
        window->resize(900, 700);
        window->show();
        window->Pane("FDPane_DevList")->show();
        ex = window->DeviceExplorer();
        // A failed ASSERT returns from this helper alone, not from the test that called it; a test
        // that must stop there wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(ex);
        tree = ex->Tree();
    }
    // The key of a device node is the bare device name, without the bracketed family and version
    // of its label; the key of a folder node is its full path. Null means no such node, which the
    // tests use as a check that a node is gone.
    QTreeWidgetItem* Node(const std::string& key) { return ex->NodeByKey(Q(key)); }
    QTreeWidgetItem* Folder(const fs::path& p) { return Node(p.string()); }
    // Looks in the user's device list rather than in the tree, so a test can check both sides of a
    // change. The letter case must match exactly: after a rename to "tank3", "Tank3" is no longer
    // found.
    std::shared_ptr<gdx::cls_VIDevice> Listed(const std::string& name) {
        // The list counts from 1, so the last index is DeviceCount() itself; index 0 is left for
        // "no active device".
        for (std::int16_t i = 1; i <= gdx::o_User().DeviceCount(); ++i)
            if (auto d = gdx::o_User().fo_GetDeviceFromList(i); d->LogicalDeviceName() == name)
                return d;
        return nullptr;
    }
    // The open label editor (a closed one lingers hidden until it is deleted).
    QLineEdit* Editor() {
        QLineEdit* editor = nullptr;
        // The outcome of the wait is dropped on purpose: if no editor shows up in time the pointer
        // is still null, and the caller asserts on that.
        Eventually([&] {
            for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            return editor != nullptr;
        });
        return editor;
    }
    // Types the text into the open label editor and presses Enter.
    void Type(const QString& text) {
        // Replaces the whole text of the label, so the old name does not matter. If no editor is
        // open the failure is recorded here, but the calling test runs on.
        QLineEdit* editor = Editor();
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Returns once Enter is sent, which may be before the rename is carried out, so callers wait
    // for the node under its new key. Where a question or a refusal can come up, a ModalAnswerer
    // must already be in scope, or the box would wait for an answer.
    void RenameDevice(const std::string& name, const QString& text) {
        // The rename command takes no argument and works on the current item, so the node has to
        // be made current first.
        tree->setCurrentItem(Node(name));
        ex->Mnu_Rename_Click();
        Type(text);
    }

    // Both stay null until ShowExplorer runs. A test that calls Load on its own, as the sorting
    // test does, has to set ex itself and must not use tree.
    Frm_DeviceExplorer* ex = nullptr;
    QTreeWidget* tree = nullptr;
};

// Online or offline gives the first half of the image name and the family the second. " bsk "
// shows that spaces and letter case are ignored; "XYZ" and the empty family both end at KLT, with
// the state still respected.
TEST(ExplorerIcons, FamilyAndStateGiveTheImageAndAnUnknownFamilyTheFallback) {
    struct Case {
        const char* type;
        bool online;
        const char* image;
    } cases[] = {{"VRN", true, "ConnectedVRN"},     {" bsk ", true, "ConnectedBSK"},
                 {"ysl", false, "DisconnectedYSL"}, {"PRN", false, "DisconnectedPRN"},
                 {"klt", true, "ConnectedKLT"},     {"XYZ", true, "ConnectedKLT"},
                 {"", false, "DisconnectedKLT"}};
    for (const Case& c : cases)
        EXPECT_EQ(gdx::gfc_GetDeviceExplorerIconName(c.type, c.online), c.image) << c.type;
}

// A line cut to the explorer's width keeps the device's name whole and its version in view;
// a line that fits, a folder's, or a name longer than the width alone are cut as usual.
TEST_F(Explorer, ALongDeviceLineKeepsItsNameAndVersion) {
    const QFontMetrics metrics(QApplication::font());
    const QString line = "GaugeBNorthStorage [ Brask  2B8 ]";
    // The trailing space is counted in, so name is the width up to the opening bracket. All widths
    // are measured with the running font, which keeps the test independent of the fonts installed.
    const int name = metrics.horizontalAdvance("GaugeBNorthStorage ");
    const int whole = metrics.horizontalAdvance(line);
    // The limit is inclusive: a line exactly as wide as the space given comes back unchanged.
    EXPECT_EQ(gdx::gfc_FitNodeText(line, metrics, whole), line);
    // Leaves room for the full name and the version but not for all of "Brask", so the cut has to
    // fall in the middle part: the line becomes something like "GaugeBNorthStorage [ Br…  2B8 ]".
    const QString cut =
        gdx::gfc_FitNodeText(line, metrics, name + metrics.horizontalAdvance("[ Br…  2B8 ]"));
    EXPECT_TRUE(cut.startsWith("GaugeBNorthStorage [ ")) << S(cut);
    EXPECT_TRUE(cut.endsWith("  2B8 ]")) << S(cut);
    EXPECT_TRUE(cut.contains(QChar(0x2026))) << S(cut);
    // Half the name's width cannot hold even the name, and the folder text has no bracketed part
    // to give way, so both are cut at the end and finish with the ellipsis.
    struct Case {
        const char* text;
        int width;
        const char* start;
    } cases[] = {{"GaugeBNorthStorage [ Brask  2B8 ]", name / 2, "Gaug"},
                 {"A folder of the north storage tanks", name / 2, "A fo"}};
    for (const Case& c : cases) {
        const QString fitted = gdx::gfc_FitNodeText(c.text, metrics, c.width);
        EXPECT_TRUE(fitted.startsWith(c.start) && fitted.endsWith(QChar(0x2026))) << S(fitted);
        // The ellipsis takes width too and has to be counted in; a cut that only dropped letters
        // and then added it could come out too wide.
        EXPECT_LE(metrics.horizontalAdvance(fitted), c.width) << S(fitted);
    }
}

TEST_F(Explorer, ShowsTheDevicesInTheFoldersOfTheConfigurationTree) {
    LoadPlant();
    // The configuration folder itself is the single top-level node, and its path is its key like
    // that of any folder below it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(Frm_DeviceExplorer::Key(root), Q(cfg.string()));
    EXPECT_EQ(Frm_DeviceExplorer::Image(root), "DeviceList");
    EXPECT_TRUE(root->isExpanded());
    struct Where {
        const char* device;
        fs::path folder;
    } where[] = {{"Tank1", cfg / "Plant"},
                 {"Tank2", cfg / "Plant"},
                 {"Tank3", cfg / "Plant" / "North"},
                 {"Tank4", cfg}};
    for (const Where& w : where) {
        QTreeWidgetItem* n = Node(w.device);
        ASSERT_TRUE(n) << w.device;
        EXPECT_EQ(Frm_DeviceExplorer::Key(n->parent()), Q(w.folder.string())) << w.device;
        // The label carries family and version after the name, yet Node() found the item by the
        // name alone. The staged devices are not connected, hence the Disconnected image.
        EXPECT_EQ(n->text(0), Q(std::string(w.device) + " [ YSL  2A0 ]"));
        EXPECT_EQ(Frm_DeviceExplorer::Image(n), "DisconnectedYSL");
    }
    // Folders without devices have their nodes too; the folder image marks them.
    ASSERT_TRUE(Folder(cfg / "Empty"));
    EXPECT_EQ(Frm_DeviceExplorer::Image(Folder(cfg / "Empty")), "ClosedFolder");
    EXPECT_EQ(Folder(cfg / "Plant" / "North")->parent(), Folder(cfg / "Plant"));
    // Collapsing the root opens it again.
    root->setExpanded(false);
    // Waited for rather than checked at once, so the test holds whether the tree reopens the root
    // inside setExpanded or later from the event loop.
    EXPECT_TRUE(Eventually([&] { return root->isExpanded(); }));
}

// However the folder lists its entries: folders first, then devices, each by name as a user
// reads it (case aside, Tank2 before Tank10); a device added later takes its place too.
TEST_F(Explorer, ListsFoldersFirstThenDevicesByName) {
    // Names in mixed letter case and out of order, so neither the order of creation nor a plain
    // byte comparison would give the expected list.
    for (const char* folder : {"zone", "Area", "Plant"}) fs::create_directories(cfg / folder);
    for (const char* device : {"Tank10", "tank3", "Alpha", "Tank2"}) Device(device, "0", cfg);
    Load({});
    ex = window->DeviceExplorer();
    ASSERT_TRUE(ex);
    QTreeWidgetItem* root = ex->Tree()->topLevelItem(0);
    const auto names = [&] {
        std::vector<std::string> n;
        // Cuts each label at its first space, which turns "Tank2 [ YSL  2A0 ]" into "Tank2". A
        // folder label without a space stays whole, because find then gives npos and substr takes
        // everything.
        for (int i = 0; i < root->childCount(); ++i)
            n.push_back(S(root->child(i)->text(0)).substr(0, S(root->child(i)->text(0)).find(' ')));
        return n;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Area", "Plant", "zone", "Alpha", "Tank2", "tank3",
                                                 "Tank10"}));
    // No file is staged for Tank1: the node comes from this call alone. It has to be inserted
    // between Alpha and Tank2, not appended after Tank10.
    ex->gs_RefreshDeviceTree(2, "Tank1", "YSL", false, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Area", "Plant", "zone", "Alpha", "Tank1", "Tank2",
                                                 "tank3", "Tank10"}));
}

TEST_F(Explorer, AClickOnADeviceMakesItActiveAndAClickOnAFolderOrWhileBusyDoesNot) {
    LoadPlant();
    // Tank3 lies two folders deep; an item inside a collapsed folder has no rectangle to click on.
    tree->expandAll();
    // Sends a real mouse event to the viewport, whose coordinates visualItemRect uses, so the
    // whole path from the click to the activation is exercised.
    const auto click = [&](QTreeWidgetItem* n) {
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
    };
    // Looks the active device up again on each call, because the index changes as the clicks take
    // effect.
    const auto active = [] {
        return gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
    };
    click(Node("Tank3"));
    ASSERT_EQ(active(), Listed("Tank3"));
    EXPECT_TRUE(IsBold(Node("Tank3")));
    EXPECT_FALSE(IsBold(Node("Tank1")));
    EXPECT_TRUE(window->windowTitle().contains("[Tank3]"));
    EXPECT_TRUE(window->Action("Mnu_ConnectDevice")->isEnabled());

    click(Folder(cfg / "Plant"));
    EXPECT_EQ(active(), Listed("Tank3"));
    // A progress bar on show counts as busy. The same click on Tank1 is ignored while it shows and
    // works once it is hidden, so the bar alone made the difference.
    window->gs_ProgressBarShow(30, "Connect");
    click(Node("Tank1"));
    window->gs_ProgressBarHide();
    EXPECT_EQ(active(), Listed("Tank3"));
    click(Node("Tank1"));
    EXPECT_EQ(active(), Listed("Tank1"));
    EXPECT_TRUE(IsBold(Node("Tank1")));
    EXPECT_FALSE(IsBold(Node("Tank3")));
}

TEST_F(Explorer, TheContextMenuOffersTheCommandsOfTheNodeKind) {
    LoadPlant();
    // Names the visible entries in menu order and leaves out separators, so the comparison covers
    // which commands are offered as well as their order.
    const auto shown = [&] {
        QStringList names;
        for (QAction* a : ex->DeviceMenu()->actions())
            if (a->isVisible() && !a->isSeparator()) names << a->objectName();
        return names.join(",");
    };
    // PrepareDeviceMenu sets the entries for the kind of node without opening the menu, and its
    // result says whether the menu may open.
    ASSERT_TRUE(ex->PrepareDeviceMenu(tree->topLevelItem(0)));
    EXPECT_EQ(shown(), "Mnu_SearchDevice,Mnu_NewDevice,Mnu_AddNewRootFolder,Mnu_Cancel");
    ASSERT_TRUE(ex->PrepareDeviceMenu(Folder(cfg / "Plant")));
    EXPECT_EQ(shown(), "Mnu_AddNewFolder,Mnu_RenameFolder,Mnu_DeleteFolder,Mnu_Cancel");
    // For a device node the preparation also makes that device the active one, since the commands
    // in the menu work on the active device.
    ASSERT_TRUE(ex->PrepareDeviceMenu(Node("Tank2")));
    EXPECT_EQ(Listed("Tank2"), gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice()));
    EXPECT_EQ(shown(),
              "Mnu_ConnectDevice,Mnu_RemoveDevice,Mnu_Rename,Mnu_MoveToFolder,"
              "Mnu_DeviceProperties,Mnu_Cancel");
    // With pages of the active device open, No to closing them keeps it and opens no menu.
    gdx::Ctx().o_AppSettings->FormCount(1);
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::No));
        EXPECT_FALSE(ex->PrepareDeviceMenu(Node("Tank1")));
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    // Tank2 became active when its own menu was prepared above; the refused switch to Tank1 must
    // not have disturbed that.
    EXPECT_EQ(Listed("Tank2"), gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice()));
}

TEST_F(Explorer, ADeviceRenamedInPlaceRenamesItsFile) {
    LoadPlant();
    // A key of the file's own survives: the file is renamed, not written anew.
    std::ofstream(cfg / "Plant" / "Tank1.cfg", std::ios::app) << "\n[Notes]\nKept=1\n";
    RenameDevice("Tank1", "Tank9");
    ASSERT_TRUE(Eventually([&] { return Node("Tank9") != nullptr; }));
    EXPECT_EQ(Node("Tank9")->text(0), "Tank9 [ YSL  2A0 ]");
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    // A file written afresh from the device's settings would have lost this foreign key, so
    // finding it shows that the old file lives on under the new name.
    EXPECT_NE(gdx_test::ReadAll(cfg / "Plant" / "Tank9.cfg").find("Kept=1"), std::string::npos);
    auto dev = Listed("Tank9");
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->CfgFileFullPath(), (cfg / "Plant" / "Tank9.cfg").string());
    // The new name has to be inside the file as well, not just in the file name.
    EXPECT_NE(gdx_test::ReadAll(cfg / "Plant" / "Tank9.cfg").find("Tank9"), std::string::npos);

    // The active device's open windows and their Window menu entries take its new name;
    // another device's rename leaves them.
    gdx::o_ActiveDevice() = Listed("Tank9");
    QWidget page;
    page.setWindowTitle("General - [Tank9]");
    // Registers the page as an open window, which gives it entry 0 of the Window menu. The title's
    // "[Tank9]" is the part the rename has to replace.
    window->s_SetWindowStatus(&page, true);
    RenameDevice("Tank9", "Tank8");
    ASSERT_TRUE(Eventually([&] { return Node("Tank8") != nullptr; }));
    EXPECT_EQ(page.windowTitle(), "General - [Tank8]");
    EXPECT_TRUE(window->OpenWinItem(0)->text().contains("[Tank8]"))
        << window->OpenWinItem(0)->text().toStdString();

    // A name of digits gets its leading "_"; a case change of its own name is taken.
    RenameDevice("Tank2", "123");
    ASSERT_TRUE(Eventually([&] { return Node("_123") != nullptr; }));
    // Tank2 was not the active device, so its rename to _123 must leave this page's title alone.
    EXPECT_EQ(page.windowTitle(), "General - [Tank8]");
    // The page lives on the stack of this test, so it is taken off the window's list before it is
    // destroyed.
    window->s_SetWindowStatus(&page, false);
    gdx::o_ActiveDevice() = nullptr;
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "_123.cfg"));
    // Only the letter case differs, so the check for names in use, which ignores case, must not
    // count the device's own present name against it.
    RenameDevice("Tank3", "tank3");
    ASSERT_TRUE(Eventually([&] { return Node("tank3") != nullptr; }));
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "North" / "tank3.cfg"));
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "North" / "Tank3.cfg"));
}

// The names of a folder's devices, in the order the list shows them.
std::vector<std::string> DeviceNames(const QTreeWidgetItem* folder) {
    // Subfolders are children of the same node and are skipped; the devices keep the order of the
    // tree's children.
    std::vector<std::string> n;
    for (int i = 0; i < folder->childCount(); ++i)
        if (Frm_DeviceExplorer::IsDeviceNode(folder->child(i))) {
            const std::string text = S(folder->child(i)->text(0));
            n.push_back(text.substr(0, text.find(' ')));
        }
    return n;
}

// A renamed device takes its place in the order of its folder, case aside: "TANK9" after
// Tank2, "ALPHA" before it.
TEST_F(Explorer, ARenamedDeviceTakesItsPlaceInTheOrder) {
    LoadPlant();
    // Kept across both renames: the devices below may move to another position, but the folder's
    // node has to remain the same item.
    QTreeWidgetItem* plant = Node("Tank2")->parent();
    ASSERT_TRUE(plant);
    const auto devices = [&] { return DeviceNames(plant); };
    ASSERT_EQ(devices(), (std::vector<std::string>{"Tank1", "Tank2"}));
    // A comparison by character code would put "TANK9" before "Tank2", because "A" sorts ahead of
    // "a". With case ignored, tank9 comes after tank2, and the device has to move from first place
    // to second.
    RenameDevice("Tank1", "TANK9");
    ASSERT_TRUE(Eventually([&] {
        return devices() == std::vector<std::string>{"Tank2", "TANK9"};
    })) << testing::PrintToString(devices());
    EXPECT_EQ(tree->currentItem(), Node("TANK9"));
    RenameDevice("Tank2", "ALPHA");
    ASSERT_TRUE(Eventually([&] {
        return devices() == std::vector<std::string>{"ALPHA", "TANK9"};
    })) << testing::PrintToString(devices());
}

// A device renamed through the Device menu's box, below the device list as the demonstration
// lists them, takes its place in the order too and stays the selected one.
TEST_F(Explorer, ADeviceRenamedThroughTheDeviceMenuTakesItsPlaceInTheOrder) {
    for (const char* name : {"Tank5", "Tank6", "Tank7"}) Device(name, "0", cfg);
    Load({});
    ASSERT_NO_FATAL_FAILURE(ShowExplorer());
    QTreeWidgetItem* list = Node("Tank6")->parent();
    ASSERT_TRUE(list);
    const auto devices = [&] { return DeviceNames(list); };
    ASSERT_EQ(devices(), (std::vector<std::string>{"Tank5", "Tank6", "Tank7"}));
    // The Device menu's command takes the active device rather than the tree's current item, so
    // the click has to make Tank5 active first.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(Node("Tank5")).center());
    ASSERT_EQ(gdx::o_ActiveDevice(), Listed("Tank5"));
    // The input box gets the new name and any other box is answered Yes, so a question ahead of
    // the input box would not stall the test.
    gdx::test::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* in = qobject_cast<QInputDialog*>(w)) {
            in->setTextValue("TANK9");
            in->accept();
        } else {
            Answer(QMessageBox::Yes)(w);
        }
    });
    window->MenuCommand("Mnu_RenameDevice");
    ASSERT_TRUE(Eventually([&] {
        return devices() == std::vector<std::string>{"Tank6", "Tank7", "TANK9"};
    })) << testing::PrintToString(devices());
    EXPECT_EQ(tree->currentItem(), Node("TANK9"));
    EXPECT_EQ(gdx::o_ActiveDevice(), Listed("TANK9"));
}

TEST_F(Explorer, ARefusedOrUnchangedDeviceNameChangesNoFileAndKeepsTheLabel) {
    LoadPlant();
    // The first four are refused: "tank2" is Tank2 in another letter case, and the next three hold
    // a space, a dot and an exclamation mark. The empty text and the device's own name count as no
    // change and end the edit silently.
    for (const char* typed : {"tank2", "a b", "x.y", "bad!", "", "Tank1"}) {
        // Created anew for each name, so the count of boxes starts from zero every time.
        gdx::test::ModalAnswerer answerer;
        RenameDevice("Tank1", typed);
        ASSERT_TRUE(Eventually([&] { return ex->EditedNode() == nullptr; })) << typed;
        // An expected count of zero would be met at once, even if a box were still on its way.
        // This pause lets a late one arrive before the count is read.
        QTest::qWait(50);
        const bool refused = std::string(typed) != "" && std::string(typed) != "Tank1";
        EXPECT_TRUE(Eventually([&] { return answerer.texts.size() == (refused ? 1u : 0u); }))
            << typed;
        ASSERT_TRUE(Node("Tank1")) << typed;
        EXPECT_EQ(Node("Tank1")->text(0), "Tank1 [ YSL  2A0 ]") << typed;
        EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank1.cfg")) << typed;
        EXPECT_TRUE(Listed("Tank1")) << typed;
    }
}

// With devices named after their tag, both rename commands first ask whether to rename anyway:
// the box is a question its Yes answers (go on), and No or Cancel leave the name.
TEST_F(Explorer, WithNamesFromTheTagARenameAsksWhetherToRenameAnyway) {
    // The texts the suite ships: the question is read as the user reads it.
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    LoadPlant();
    gdx::Ctx().o_AppSettings->AutoRenameDependingOnTag(true);
    // Taken from the same text table as the program's own question, so the comparisons below hold
    // whatever the wording is.
    const QString question = gdx::AppQ("APPID_MDIGDX_RENAME_AUTORENAMEINUSE_MSG");
    EXPECT_TRUE(question.trimmed().endsWith('?')) << question.toStdString();
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        gdx::test::ModalAnswerer answerer(Answer(answer));
        tree->setCurrentItem(Node("Tank1"));
        ex->Mnu_Rename_Click();
        EXPECT_EQ(answerer.texts, std::vector<QString>{question}) << answer;
        // After No or Cancel the label must not have gone into editing; the question comes before
        // the editor, not after the name is typed.
        EXPECT_EQ(ex->EditedNode(), nullptr) << answer;
    }
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Yes));
        RenameDevice("Tank1", "Tank9");
        // The question comes once per rename: opening the editor asks it, and committing the typed
        // name does not ask again.
        EXPECT_EQ(answerer.texts, std::vector<QString>{question});
    }
    ASSERT_TRUE(Eventually([&] { return Node("Tank9") != nullptr; }));

    // The Device menu's command: No leaves the name, Yes goes on to the name's input box.
    tree->scrollToItem(Node("Tank9"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(Node("Tank9")).center());
    ASSERT_EQ(gdx::o_ActiveDevice(), Listed("Tank9"));
    // No goes first, while the device is still Tank9; the Yes round then renames it to Tank7. The
    // flag asked shows whether the input box was reached at all.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        bool asked = false;
        gdx::test::ModalAnswerer answerer([&, answer](QWidget* w) {
            if (auto* in = qobject_cast<QInputDialog*>(w)) {
                asked = true;
                in->setTextValue("Tank7");
                in->accept();
            } else {
                Answer(answer)(w);
            }
        });
        window->MenuCommand("Mnu_RenameDevice");
        EXPECT_EQ(asked, answer == QMessageBox::Yes) << answer;
    }
    EXPECT_TRUE(Listed("Tank7"));
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank7.cfg"));
    // The language object sits in the shared context, so it is dropped again once the texts are no
    // longer needed.
    gdx::Ctx().o_Language.reset();
}

TEST_F(Explorer, AFolderRenamedInPlaceIsRenamedNotCopied) {
    LoadPlant();
    // "Plant2" begins with "Plant". When the keys below the renamed folder are rewritten, whole
    // path parts must be compared; a plain text prefix would turn Plant2 into Site2.
    fs::create_directories(cfg / "Plant2");
    // The folder was made behind the explorer's back, so the tree is loaded again to give it a
    // node.
    window->DeviceExplorer()->gs_LoadDeviceTree();
    // Taken before the rename, while the old paths still exist, and compared with the new paths
    // afterwards.
    const ino_t plant = Inode(cfg / "Plant"), file = Inode(cfg / "Plant" / "North" / "Tank3.cfg");
    tree->setCurrentItem(Folder(cfg / "Plant"));
    ex->Mnu_RenameFolder_Click();
    Type("Site");
    ASSERT_TRUE(Eventually([&] { return Folder(cfg / "Site") != nullptr; }));
    EXPECT_FALSE(fs::exists(cfg / "Plant"));
    EXPECT_EQ(Inode(cfg / "Site"), plant);
    EXPECT_EQ(Inode(cfg / "Site" / "North" / "Tank3.cfg"), file);
    EXPECT_EQ(Folder(cfg / "Site")->text(0), "Site");
    EXPECT_TRUE(Folder(cfg / "Site" / "North"));
    EXPECT_TRUE(Folder(cfg / "Plant2")) << "a sibling beginning with the old name keeps its key";
    // Devices at any depth must follow the folder: Plant/North/Tank3.cfg is now
    // Site/North/Tank3.cfg in the device object too, or later writes would go to a path that no
    // longer exists.
    EXPECT_EQ(Listed("Tank3")->CfgFileFullPath(), (cfg / "Site" / "North" / "Tank3.cfg").string());
    EXPECT_EQ(Listed("Tank1")->CfgFileFullPath(), (cfg / "Site" / "Tank1.cfg").string());
    // Still the four staged devices: the rename neither drops one nor lists one twice.
    EXPECT_EQ(gdx::o_User().DeviceCount(), 4);

    // A name in use, in any letter case, is refused and the edit opens again.
    gdx::test::ModalAnswerer answerer;
    tree->setCurrentItem(Folder(cfg / "Site"));
    ex->Mnu_RenameFolder_Click();
    Type("plant2");
    ASSERT_TRUE(Eventually([&] { return answerer.texts.size() == 1u; }));
    // The refusal does not end the matter: once the message is closed, the same node is in editing
    // again, so the user can type another name.
    ASSERT_TRUE(Eventually([&] { return ex->EditedNode() == Folder(cfg / "Site"); }));
    EXPECT_TRUE(fs::exists(cfg / "Site"));
    EXPECT_FALSE(fs::exists(cfg / "plant2"));
}

TEST_F(Explorer, NewFoldersAreNumberedAndTakeTheTypedName) {
    LoadPlant();
    for (int i = 0; i < 3; ++i) {
        // Chosen again in every round, so that all three folders land in Empty, whatever node the
        // round before left as the current one.
        tree->setCurrentItem(Folder(cfg / "Empty"));
        ex->Mnu_AddNewFolder_Click();
        ASSERT_TRUE(ex->EditedNode());
        QLineEdit* editor = Editor();
        ASSERT_TRUE(editor);
        // Escape gives up the typed name, not the folder: it was created on the disk before the
        // edit began and keeps the name proposed for it.
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(Eventually([&] { return ex->EditedNode() == nullptr; }));
    }
    // The first folder has no number and the second starts at 2, so three rounds give "New
    // Folder", "New Folder (2)" and "New Folder (3)".
    for (const char* name : {"New Folder", "New Folder (2)", "New Folder (3)"}) {
        EXPECT_TRUE(fs::is_directory(cfg / "Empty" / name)) << name;
        EXPECT_TRUE(Folder(cfg / "Empty" / name)) << name;
    }
    ex->Mnu_AddNewRootFolder_Click();
    Type("Tanks");
    ASSERT_TRUE(Eventually([&] { return Folder(cfg / "Tanks") != nullptr; }));
    EXPECT_TRUE(fs::is_directory(cfg / "Tanks"));
    // The typed name renames the folder made under the proposed name, so nothing called "New
    // Folder" may be left in the root.
    EXPECT_FALSE(fs::exists(cfg / "New Folder"));
}

TEST_F(Explorer, ANewFolderUnderAFolderGoneFromTheDiskIsRefusedInWords) {
    LoadPlant();
    // Selected while it still exists; the tree is not reloaded after the removal, so its node goes
    // on pointing at a folder that is gone.
    tree->setCurrentItem(Folder(cfg / "Empty"));
    fs::remove_all(cfg / "Empty");
    gdx::test::ModalAnswerer answerer;
    ex->Mnu_AddNewFolder_Click();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
                                     gdx::AppText("APPID_FRMDEVICEEXPLORER_FOLDERGONE_ERRMSG"),
                                     {(cfg / "Empty").string()})));
    EXPECT_FALSE(ex->EditedNode());
    // The missing parent must not be created along the way, which a recursive directory call would
    // do.
    EXPECT_FALSE(fs::exists(cfg / "Empty"));
}

TEST_F(Explorer, DeletingAFolderAsksAndRemovesOnlyItsListedDevicesFiles) {
    LoadPlant();
    // A file that is no device and has no node in the tree, to show that the deletion goes by the
    // listed devices and not by the whole directory.
    std::ofstream(cfg / "Plant" / "notes.txt") << "kept";
    tree->setCurrentItem(Folder(cfg / "Plant"));
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        gdx::test::ModalAnswerer answerer(Answer(answer));
        ex->Mnu_DeleteFolder_Click();
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    EXPECT_EQ(gdx::o_User().DeviceCount(), 4);
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Yes));
        ex->Mnu_DeleteFolder_Click();
    }
    // Tank1 and Tank2 in Plant and Tank3 in the nested North go, which leaves Tank4 out of four.
    EXPECT_EQ(gdx::o_User().DeviceCount(), 1);
    EXPECT_TRUE(Listed("Tank4"));
    for (const char* f : {"Tank1.cfg", "Tank2.cfg", "North/Tank3.cfg"})
        EXPECT_FALSE(fs::exists(cfg / "Plant" / f)) << f;
    // North held nothing but Tank3.cfg, so it is empty after the deletion and goes as well.
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "North"));
    // What the explorer does not show stays, and so does its folder.
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "notes.txt"));
    EXPECT_TRUE(Folder(cfg / "Plant"));
    EXPECT_FALSE(Node("Tank1"));
    EXPECT_TRUE(fs::exists(cfg / "Tank4.cfg"));

    // The counterpart to Plant: with nothing left inside, both the directory and its node
    // disappear.
    tree->setCurrentItem(Folder(cfg / "Empty"));
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Yes));
        ex->Mnu_DeleteFolder_Click();
    }
    EXPECT_FALSE(fs::exists(cfg / "Empty"));
    EXPECT_FALSE(Folder(cfg / "Empty"));
}

TEST_F(Explorer, ADeviceMovesToTheFolderChosenInTheDialog) {
    LoadPlant();
    fs::create_directories(cfg / "Other" / "Deep");
    // Other and Deep were made after the window was loaded; without a reload the explorer would
    // have no nodes for them to check below.
    ex->gs_LoadDeviceTree();
    // Makes Tank2 the active device, which is the one the move command takes.
    ASSERT_TRUE(ex->PrepareDeviceMenu(Node("Tank2")));
    // Picks the folder of the key in the move dialog, then presses OK.
    const auto pick = [](const fs::path& folder) {
        // The folder is captured by value, because the handler is called long after pick has
        // returned and its argument may be gone.
        return [folder](QWidget* w) {
            if (auto* d = qobject_cast<gdx::Dlg_MoveFolder*>(w)) {
                // Finds the row by its key and emits the tree's click signal directly, so the
                // choice works even if the row is collapsed or out of view.
                for (QTreeWidgetItemIterator it(d->Tree()); *it; ++it)
                    if ((*it)->data(0, gdx::kNodeKey).toString() == Q(folder.string()))
                        emit d->Tree()->itemClicked(*it, 0);
                d->findChild<QPushButton*>("cmd_OK")->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->button(QMessageBox::Ok)->click();
            }
        };
    };
    QStringList captions;
    {
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            captions << w->windowTitle();
            pick(cfg / "Other" / "Deep")(w);
        });
        ex->Mnu_MoveToFolder_Click();
    }
    // Guards the index below: if no window had opened at all, captions[0] would be out of range.
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(captions[0].endsWith(" - [Tank2]"));
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank2.cfg"));
    EXPECT_TRUE(fs::exists(cfg / "Other" / "Deep" / "Tank2.cfg"));
    ASSERT_TRUE(Node("Tank2"));
    EXPECT_EQ(Node("Tank2")->parent(), Folder(cfg / "Other" / "Deep"));
    EXPECT_TRUE(IsBold(Node("Tank2")));
    // Every folder on the way to the device has to be open, or the moved device would be out of
    // the user's sight.
    EXPECT_TRUE(Folder(cfg / "Other" / "Deep")->isExpanded());
    EXPECT_TRUE(Folder(cfg / "Other")->isExpanded());
    EXPECT_EQ(Listed("Tank2")->CfgFileFullPath(), (cfg / "Other" / "Deep" / "Tank2.cfg").string());
    EXPECT_EQ(Listed("Tank2"), gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice()));

    // The folder that holds it already: the move fails with its message, nothing changes.
    {
        gdx::test::ModalAnswerer answerer(pick(cfg / "Other" / "Deep"));
        ex->Mnu_MoveToFolder_Click();
        // The move dialog itself adds nothing to texts, so the single entry is the failure
        // message.
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    EXPECT_TRUE(fs::exists(cfg / "Other" / "Deep" / "Tank2.cfg"));
    EXPECT_EQ(Node("Tank2")->parent(), Folder(cfg / "Other" / "Deep"));
    // Cancel after a choice, and OK without one, move nothing.
    {
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            if (auto* d = qobject_cast<gdx::Dlg_MoveFolder*>(w)) {
                // A folder is chosen before Cancel is pressed, so the test shows that Cancel
                // discards a choice already made.
                emit d->Tree()->itemClicked(d->Tree()->topLevelItem(0), 0);
                d->findChild<QPushButton*>("cmd_Cancel")->click();
            }
        });
        ex->Mnu_MoveToFolder_Click();
    }
    // The flag is static and was set by the successful move before, so it must have been cleared
    // for this run of the dialog.
    EXPECT_FALSE(gdx::Dlg_MoveFolder::b_MoveToFolderOK);
    EXPECT_TRUE(fs::exists(cfg / "Other" / "Deep" / "Tank2.cfg"));
}

TEST_F(Explorer, TheMoveDialogNeedsAChosenFolderAndOffersTheRootItself) {
    LoadPlant();
    gdx::o_User().SetActiveDevice(1);
    gdx::Dlg_MoveFolder dialog(window.get());
    EXPECT_FALSE(gdx::Dlg_MoveFolder::b_MoveToFolderOK);
    QTreeWidgetItem* root = dialog.Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Root");
    // Plant and Empty. Tank4 also lies directly in the root but is not counted, so the dialog
    // lists folders and leaves devices out.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_TRUE(root->child(0)->isExpanded());
    {
        gdx::test::ModalAnswerer answerer;
        dialog.cmd_OK_Click();
        EXPECT_EQ(answerer.texts.size(), 1u) << "the select-a-folder message";
    }
    EXPECT_FALSE(gdx::Dlg_MoveFolder::b_MoveToFolderOK);
    // The root is a valid target in its own right: choosing it gives the configuration folder as
    // the path.
    emit dialog.Tree()->itemClicked(root, 0);
    dialog.cmd_OK_Click();
    EXPECT_TRUE(gdx::Dlg_MoveFolder::b_MoveToFolderOK);
    EXPECT_EQ(gdx::Dlg_MoveFolder::c_MoveToFolderPath, cfg.string());
}

// The communication windows open from the Device and View menus through the one menu handler.
TEST_F(Explorer, CommunicationWindowsOpenFromTheMenus) {
    LoadPlant();
    // Activation by index alone, without a click in the tree, so the active device object is set
    // by hand next and the commands are then refreshed from it.
    gdx::o_User().SetActiveDevice(1);
    gdx::o_ActiveDevice() = gdx::o_User().fo_GetDeviceFromList(1);
    gdx::RefreshDeviceDisplay1();  // the active device's commands enabled
    ASSERT_TRUE(window->Action("Mnu_ConfigureDevice")->isEnabled());
    for (const char* command : {"Mnu_CommPref", "Mnu_SearchDevice", "Mnu_ConfigureDevice"}) {
        QString opened;
        {
            gdx::test::ModalAnswerer answerer([&](QWidget* w) {
                // Keeps the name of the first window that is not a message box. Every window is
                // closed after that, since MenuCommand does not come back while a modal one is
                // open.
                if (opened.isEmpty() && !qobject_cast<QMessageBox*>(w)) opened = w->objectName();
                w->close();
            });
            window->MenuCommand(command);
        }
        const QString expected = std::string_view(command) == "Mnu_CommPref" ? "Frm_CommSettings"
                                 : std::string_view(command) == "Mnu_SearchDevice"
                                     ? "Frm_SearchDevice"
                                     : "Dlg_ConfigureDevice";
        EXPECT_EQ(opened, expected) << command;
    }
}

TEST_F(Explorer, DeviceMenuCommandsRunThroughTheOneMenuHandler) {
    LoadPlant();
    const auto active = [] {
        return gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
    };
    // Current device: the node chosen in the selection dialog becomes the active device; a
    // choice the user closes the dialog on (Escape, the title bar) is no choice.
    const auto choose = [](const char* name, bool ok) {
        // One handler for both endings: the node is clicked in either case, and only then is the
        // dialog confirmed or rejected.
        return [name, ok](QWidget* w) {
            if (auto* d = qobject_cast<gdx::dlg_SelectTreeVw*>(w)) {
                for (QTreeWidgetItemIterator it(d->Tree()); *it; ++it)
                    if ((*it)->data(0, gdx::kNodeKey).toString() == name)
                        emit d->Tree()->itemClicked(*it, 0);
                ok ? d->cmd_OK_Click() : d->reject();
            }
        };
    };
    {
        gdx::test::ModalAnswerer answerer(choose("Tank3", true));
        window->MenuCommand("Mnu_CurrentDevice");
    }
    ASSERT_EQ(active(), Listed("Tank3"));
    EXPECT_TRUE(IsBold(Node("Tank3")));
    {
        gdx::test::ModalAnswerer answerer(choose("Tank1", false));
        window->MenuCommand("Mnu_CurrentDevice");
        // Backing out of the dialog is silent: the click on Tank1 before it must neither switch
        // the device nor raise a message.
        EXPECT_TRUE(answerer.texts.empty());
    }
    EXPECT_EQ(active(), Listed("Tank3"));
    EXPECT_EQ(gdx::o_ActiveDevice(), Listed("Tank3"));

    // Disabled for a device off line: nothing happens but a box that says why, from the menu
    // and from the device's own menu alike.
    ASSERT_FALSE(window->Action("Mnu_DisconnectDevice")->isEnabled());
    {
        gdx::test::ModalAnswerer answerer;
        window->MenuCommand("Mnu_DisconnectDevice");
        // The second way to the same command. Each way has to give its own box, hence the two
        // equal texts expected below.
        ex->MenuItem("Mnu_DisconnectDevice")->trigger();
        const QString why = gdx::AppQ("APPID_MDIGDX_CANTOPERATEINOFFLINEMODE");
        EXPECT_EQ(answerer.texts, (std::vector<QString>{why, why}));
    }

    // Rename through the input box: the file and the node follow.
    {
        gdx::test::ModalAnswerer answerer([](QWidget* w) {
            if (auto* in = qobject_cast<QInputDialog*>(w)) {
                in->setTextValue("Tank7");
                in->accept();
            }
        });
        // Works on Tank3, made active above, so the file changes in Plant/North. The results are
        // checked without a wait: the rename is complete when MenuCommand returns.
        window->MenuCommand("Mnu_RenameDevice");
    }
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "North" / "Tank7.cfg"));
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "North" / "Tank3.cfg"));
    ASSERT_TRUE(Node("Tank7"));
    EXPECT_EQ(Node("Tank7")->text(0), "Tank7 [ YSL  2A0 ]");
    EXPECT_EQ(active()->LogicalDeviceName(), "Tank7");

    // Remove, started from the explorer's menu: No keeps it, Yes removes device, file and node.
    ASSERT_TRUE(ex->PrepareDeviceMenu(Node("Tank1")));
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::No));
        ex->MenuItem("Mnu_RemoveDevice")->trigger();
        EXPECT_EQ(answerer.texts.size(), 1u);
    }
    EXPECT_TRUE(Listed("Tank1"));
    // Busy: the command does not start, and says so.
    window->gs_ProgressBarShow(30, "Connect");
    {
        // Yes is the answer that would let the removal go ahead, so if the command did start,
        // Tank1 would be gone and the final removal below would have nothing to do.
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Yes));
        ex->MenuItem("Mnu_RemoveDevice")->trigger();
        // The busy message names two things: the command that was refused, by its caption, and the
        // one still running, by the text given to the progress bar.
        const std::string caption = gdx::S(window->CommandCaption("Mnu_RemoveDevice"));
        EXPECT_EQ(answerer.texts,
                  std::vector<QString>{gdx::Q(gdx::cls_Language::fc_SubstituteValuesInString(
                      gdx::AppText("APPID_MDIGDX_BUSY_MSG"), {caption, "Connect"}))});
    }
    window->gs_ProgressBarHide();
    {
        gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Yes));
        ex->MenuItem("Mnu_RemoveDevice")->trigger();
    }
    EXPECT_FALSE(Listed("Tank1"));
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    EXPECT_FALSE(Node("Tank1"));
    // The removed device was the active one, and no other takes its place: 0 means that none is
    // active.
    EXPECT_EQ(gdx::o_User().ActiveDevice(), 0);
    EXPECT_EQ(gdx::o_User().DeviceCount(), 3);
}

TEST_F(Explorer, TheNewDeviceDialogAddsAnOfflineDeviceWithOneServer) {
    // One family with its one description file, and one configured server.
    gdx::cls_RegOp types;
    types.Root(HKEY_LOCAL_MACHINE);
    types.Key("Software\\Orvik\\GDX\\DeviceTypes");
    types.Value("DeviceTypeCount", gdx::RegValue(std::int32_t(1)));
    gdx::cls_RegOp one;
    one.Root(HKEY_LOCAL_MACHINE);
    one.Key("Software\\Orvik\\GDX\\DeviceTypes\\1");
    one.Value("DeviceType", gdx::RegValue(std::string("ysl")));
    // Takes the first default name, so the dialog has to propose the next free one, Untitled2.
    Device("Untitled1");
    Load({});
    window->show();
    window->Pane("FDPane_DevList")->show();
    ex = window->DeviceExplorer();
    gdx::Ctx().o_AppSettings->s_UpdateDeviceVersions();
    // A single server leaves the dialog one protocol to offer, so the HART read from its box below
    // is its own preselection.
    Servers({{"HART", "HART", "OrvikVessonic.loopgate", true, true}});

    QString name, protocol, version;
    std::vector<QString> boxes;
    // Works as a small state machine, since the same dialog comes back after each refusal. The
    // first time name is empty and "untitled1" is typed; after one message box "1 2" is typed;
    // after two, "123", which is accepted as "_123".
    gdx::test::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* choice = qobject_cast<gdx::Frm_NewDevice*>(w)) {
            choice->findChild<QRadioButton*>("Opt_Offline")->setChecked(true);
            // Queued: what the click opens is answered by the next ticks.
            QMetaObject::invokeMethod(
                choice, [choice] { choice->Cmd_Ok_Click(); }, Qt::QueuedConnection);
        } else if (auto* info = qobject_cast<gdx::Frm_DevInfo*>(w)) {
            auto* text = info->findChild<QLineEdit*>("Txt_DeviceLogicalName");
            if (name.isEmpty()) {
                // The proposed values are read before anything is typed, so the checks below see
                // what the dialog offered by itself.
                name = text->text();
                protocol = info->findChild<QComboBox*>("Ctx_Protocol")->currentText();
                version = info->findChild<QComboBox*>("Ctx_DevVersion")->currentText();
                text->setText("untitled1");  // taken, in another letter case
            } else if (boxes.size() == 1) {
                text->setText("1 2");
            } else {
                // After a refusal the dialog still shows the rejected text, so the user can
                // correct it instead of starting over.
                EXPECT_EQ(text->text(), "1 2");
                text->setText("123");
            }
            // Queued for the same reason as above: a refused name opens a message box, and this
            // handler has to return before it can be called again to close it.
            QMetaObject::invokeMethod(
                info, [info] { info->Cmd_OK_Click(); }, Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes.push_back(box->text());
            box->button(QMessageBox::Ok)->click();
        }
    });
    // Returns after the whole chain of dialogs has closed, so the captured values and the new
    // device can be checked straight away.
    window->MenuCommand("Mnu_NewDevice");
    EXPECT_EQ(name, "Untitled2");
    EXPECT_EQ(protocol, "HART");
    EXPECT_EQ(version, "2A0");
    EXPECT_EQ(boxes.size(), 2u) << "the name in use, then the invalid name";
    auto dev = Listed("_123");
    ASSERT_TRUE(dev);
    EXPECT_FALSE(dev->DeviceState());
    EXPECT_TRUE(fs::exists(cfg / "_123.cfg"));
    // The new device becomes the active one without a click, and its node is bold accordingly.
    EXPECT_EQ(gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice()), dev);
    ASSERT_TRUE(Node("_123"));
    EXPECT_EQ(Node("_123")->text(0), "_123 [ YSL  2A0 ]");
    EXPECT_TRUE(IsBold(Node("_123")));
}

}  // namespace

#pragma GCC visibility pop
