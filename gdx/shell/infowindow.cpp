/*
 * Keeps a bounded history of messages and lists it in a form. A push does not notify the form, so
 * gs_ShowInfoMessages must follow for a new line to appear; it rebuilds the whole list from the
 * ring.
 */
#include "gdx/shell/infowindow.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "gdx/core/ui/forms.h"

namespace gdx {

void InfoRing::gs_PushInfoMessage(const std::string& text) {
    // Head on tail means full, not empty, as the tail's slot is never shown. After a reset, the
    // 51st push finds both at 0 and moves the tail to 1, which drops the oldest message.
    if (m_head == m_tail) m_tail = Next(m_tail);
    m_slots[static_cast<std::size_t>(m_head)] = text;
    m_head = Next(m_head);
}

std::vector<std::string> InfoRing::Messages() const {
    std::vector<std::string> out;
    for (int i = Next(m_tail); i != m_head; i = Next(i))
        out.push_back(m_slots[static_cast<std::size_t>(i)]);
    return out;
}

Frm_InfoWindow::Frm_InfoWindow(const InfoRing& ring, QWidget* parent)
    : QWidget(parent), m_ring(ring), Lst_InfoWind(new QListWidget(this)) {
    setObjectName("Frm_InfoWindow");
    Lst_InfoWind->setObjectName("Lst_InfoWind");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Lst_InfoWind);
    setWindowTitle(AppQ("APPID_COMMON_INFORMATIONWINDOW"));
    gs_ShowInfoMessages();
}

void Frm_InfoWindow::gs_ShowInfoMessages() {
    Lst_InfoWind->clear();
    for (const auto& m : m_ring.Messages()) Lst_InfoWind->addItem(Q(m));
    if (Lst_InfoWind->count() > 0) {
        Lst_InfoWind->setCurrentRow(Lst_InfoWind->count() - 1, QItemSelectionModel::NoUpdate);
        Lst_InfoWind->scrollToBottom();
    }
    Lst_InfoWind->clearSelection();
}

}  // namespace gdx
