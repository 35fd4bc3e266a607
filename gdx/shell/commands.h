// The main window's commands: the menu tree with each item's language key, the five toolbars
// with the commands their buttons run, and the commands whose windows this build lacks.
#pragma once

#include <string>
#include <vector>

namespace gdx {

struct MenuItemDef {
    const char* name;
    const char* tag;  // "-" for a separator
    bool checkable = false;
    const char* submenu = nullptr;  // the item lies in this submenu of its menu
};

struct MenuDef {
    const char* name;
    const char* tag;
    std::vector<MenuItemDef> items;
};

struct ToolbarDef {
    const char* name;          // Tb_Device ...
    const char* settingsName;  // the name of its saved on/off state
    const char* menuItem;      // the View menu item that shows it
    // Per button: the command it runs and its tooltip key.
    std::vector<std::pair<const char*, const char*>> buttons;
};

const std::vector<MenuDef>& MainMenus();
// In the order Device, Settings, View, Service, General.
const std::vector<ToolbarDef>& MainToolbars();

}  // namespace gdx
