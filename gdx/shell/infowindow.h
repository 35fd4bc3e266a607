// The information window: the user's messages of this run in a ring of 51 slots, of which the
// newest 50 are shown, oldest at the top; and the pane's form that lists them.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QListWidget;

// Hidden like the device model's types it holds.
#pragma GCC visibility push(hidden)

namespace gdx {

class InfoRing {
public:
    static constexpr int kSlots = 51;
    // Empties the ring (tail 0, head 1); the slots keep their texts.
    void Reset() {
        m_tail = 0;
        m_head = 1;
    }
    void gs_PushInfoMessage(const std::string& text);
    // The shown messages, oldest first.
    std::vector<std::string> Messages() const;

private:
    static int Next(int i) { return i == kSlots - 1 ? 0 : i + 1; }
    std::array<std::string, kSlots> m_slots{};
    int m_tail = 0, m_head = 1;
};

class Frm_InfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit Frm_InfoWindow(const InfoRing& ring, QWidget* parent = nullptr);
    // The list rebuilt from the ring, scrolled to the newest line, nothing selected.
    void gs_ShowInfoMessages();

private:
    const InfoRing& m_ring;
    QListWidget* Lst_InfoWind;
};

}  // namespace gdx

#pragma GCC visibility pop
