// Frm_DeviceConfig, the configuration pane: two groups of buttons, the settings pages and the
// tools, each running the main window's command of the same function. UI thread only.
#pragma once

#include <QWidget>

class QToolBox;

#pragma GCC visibility push(hidden)

namespace gdx {

class Mdi_GDX;

class Frm_DeviceConfig : public QWidget {
    Q_OBJECT
public:
    explicit Frm_DeviceConfig(Mdi_GDX* main);
    // The button click: the key names the button ("Device Display" ...); an unknown key does
    // nothing.
    void Ctx_DeviceConfigOutlookBar_ButtonClick(const QString& key);
    // Each button's tip: its caption, and for a disabled one why it is off. The main window
    // calls it whenever it sets the commands by the active device's state.
    void RefreshTips();

    QToolBox* Ctx_DeviceConfigOutlookBar;

private:
    Mdi_GDX* m_main;
};

}  // namespace gdx

#pragma GCC visibility pop
