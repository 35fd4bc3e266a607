// Frm_DeviceExplorer, the device explorer pane: the configuration folder as a tree of folders
// and devices, a click making a device active, the context menu Mnu_Device, device and folder
// names edited in place, new, deleted and moved folders, and the tree procedures that the
// layers below reach through the shell services. UI thread only.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QMenu;

#pragma GCC visibility push(hidden)

namespace gdx {

class Mdi_GDX;
class cls_VIDevice;

// The image key of a device node: "Connected" or "Disconnected" and the family code, "KLT"
// for a family the image list lacks.
std::string gfc_GetDeviceExplorerIconName(const std::string& c_DeviceType, bool b_DeviceState);
// The image key of a listed device's node: "NoAnswer" and the family code while the device is
// marked as not answering, else as gfc_GetDeviceExplorerIconName.
std::string gfc_DeviceNodeImage(const cls_VIDevice& device);
// The names of a directory's sub-directories and of its ".cfg" files, in listing order; a
// directory that cannot be read throws GdxError 52.
std::vector<std::string> gs_ListSubFolders(const std::string& c_FolderPath);
std::vector<std::string> gs_ListConfigFiles(const std::string& c_FolderPath);
// A device node's text: name, " [ ", type name, two blanks, version, " ]".
std::string DeviceNodeText(std::int16_t index);
// A node's text as it stands in `width` pixels: whole where it fits; a device's line keeps its
// name and version whole and cuts its type ("Name [ Br…  2B8 ]"); a name itself too long is
// cut at its end.
QString gfc_FitNodeText(const QString& text, const QFontMetrics& metrics, int width);
// True when a device may not take the name: an invalid name, or one another listed device than
// the one at ownIndex bears in any letter case.
bool fb_DeviceNameRefused(const std::string& name, std::int16_t ownIndex);
// A box with the Windows message-box style value (buttons, icon, default button) over the
// active window: 1 OK, 2 Cancel (also when closed), 6 Yes, 7 No.
std::int32_t gfl_StyleMsgBox(const std::string& text, std::int32_t style, const std::string& title);

// Node roles: the key, and the image key that tells the node's kind.
inline constexpr int kNodeKey = Qt::UserRole;
inline constexpr int kNodeImage = Qt::UserRole + 1;
// The tree's error for a key another node already has.
inline constexpr std::int32_t kErrKeyNotUnique = 35602;

class Frm_DeviceExplorer : public QWidget {
    Q_OBJECT
public:
    explicit Frm_DeviceExplorer(Mdi_GDX* main);

    QTreeWidget* Tree() const { return Tre_DeviceList; }
    QMenu* DeviceMenu() const { return Mnu_Device; }
    QAction* MenuItem(const QString& name) const;
    // The first node (in tree order) whose key is the text, or null.
    QTreeWidgetItem* NodeByKey(const QString& key) const;
    static QString Key(const QTreeWidgetItem* n) { return n->data(0, kNodeKey).toString(); }
    static QString Image(const QTreeWidgetItem* n) { return n->data(0, kNodeImage).toString(); }
    // Whether the node is a listed device's (on line, off line or not answering).
    static bool IsDeviceNode(const QTreeWidgetItem* n);

    // The tree procedures.
    void gs_LoadDeviceTree();
    void gs_RefreshDeviceTree(std::int32_t action, const std::string& key,
                              const std::string& deviceType, bool deviceState, std::int32_t index);
    void gs_MarkActiveDeviceNode(std::int32_t index);
    // Removes the listed devices of a folder and its sub-folders (the active one only after
    // its questions) and, with b_DeleteFolder, each folder left empty with its node. A folder
    // whose call ends early stays; an error ends every level.
    void gs_DeleteDeviceFolder(const std::string& c_FolderPath, bool b_DeleteFolder);

    // Events of the tree.
    void Tre_DeviceList_NodeClick(QTreeWidgetItem* node);
    // The right click on a node: makes a device active and sets the menu's items; false when
    // no menu opens.
    bool PrepareDeviceMenu(QTreeWidgetItem* node);
    // The edit's end: newString is the label the node keeps unless cancel is set.
    void Tre_DeviceList_AfterLabelEdit(QString& newString, bool& cancel);
    void StartLabelEdit(QTreeWidgetItem* node, const QString& editText);

    // Commands of the context menu that work on the tree.
    void Mnu_Rename_Click();
    void Mnu_AddNewRootFolder_Click();
    void Mnu_AddNewFolder_Click();
    void Mnu_RenameFolder_Click();
    void Mnu_DeleteFolder_Click();
    void Mnu_MoveToFolder_Click();

    // The node whose label is being edited, and its editor (null when none).
    QTreeWidgetItem* EditedNode() const { return m_editNode; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void BuildMenu();
    void AddFolderNodes(const std::string& path, QTreeWidgetItem* node);
    // Where among parent's children a node of `text` stands.
    static int SortedPlace(const QTreeWidgetItem* parent, const QString& text, bool folder);
    // Moves the node to its name's place among its siblings; a current node stays current.
    void PlaceInOrder(QTreeWidgetItem* node);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text,
                             const QString& image);
    void SetImage(QTreeWidgetItem* node, const QString& image);
    void SetBold(QTreeWidgetItem* node, bool bold);
    void BoldPass(bool expandChain);
    std::vector<QTreeWidgetItem*> AllNodes() const;
    std::int16_t DeviceIndexByName(const QString& name) const;
    void s_AddNewFolder(QTreeWidgetItem* parent);
    bool fb_ValidateFolderName(const std::string& parent, const std::string& name);
    void s_UpdateFolderPath(const std::string& folder, const std::string& newPath,
                            const std::string& oldPath);
    void DeviceRenameEnded(QString& newString);
    void FolderNameEnded(QString& newString, bool& cancel);
    // The first node after the root with the key goes, its parent collapsed when it was the
    // only child.
    void RemoveNode(const QString& key);
    // False when the session refused the removal (reported).
    bool RemoveListedDevice(std::int16_t index, bool active);

    Mdi_GDX* m_main;
    QTreeWidget* Tre_DeviceList;
    QMenu* Mnu_Device;
    std::map<QString, QAction*> m_items;
    QTreeWidgetItem* m_editNode = nullptr;
    QString m_editText;  // what the label editor opens with

    // State kept between the edit's start and its end.
    std::string c_OldDeviceName, c_OldFolderName;
    std::string m_nodeTextRest;  // the part of the device label after the name
    std::int16_t i_LabelEditMode = 0;
    std::string c_MoveSourcePath;
};

}  // namespace gdx

#pragma GCC visibility pop
