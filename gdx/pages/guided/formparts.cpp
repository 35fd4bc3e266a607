/*
 * Places controls in twips, widens them to their texts, and hands values and counts on for the
 * guided forms. FitPlacedTexts does the main work: it collects the hand-placed containers, records
 * where everything stood, then fits each container from the innermost outwards and the root last.
 * The recorded places decide which controls count as neighbours, while the current ones decide how
 * far they move.
 */
#include "gdx/pages/guided/formparts.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>

#include "controls/widgetpack/optionbutton.h"

#include <algorithm>
#include <map>
#include <vector>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/videvice.h"

namespace gdx::pages::guided {

// Whole-number division drops a part pixel: 100 twips become 6 pixels, and LeftTwips then gives
// 90.
void MoveTwips(QWidget* c, int left, int top) {
    c->move(left / kTwipsPerPixel, top / kTwipsPerPixel);
}

int LeftTwips(const QWidget* c) {
    return c->x() * kTwipsPerPixel;
}

int TopTwips(const QWidget* c) {
    return c->y() * kTwipsPerPixel;
}

namespace {

// The width a control's text needs, or its own width where it has no text to fit.
int TextWidth(const QWidget* x) {
    // Never less than the present width, so fitting only widens. Labels that hold a picture or
    // wrap their words keep their width, as do controls without text to measure.
    if (qobject_cast<const hv::widgetpack::ctx_GDXLabel*>(x) ||
        qobject_cast<const hv::widgetpack::ctx_GDXCheckBox*>(x) ||
        qobject_cast<const hv::widgetpack::ctx_GDXOptionButton*>(x))
        return std::max(x->width(), x->sizeHint().width());
    if (const auto* l = qobject_cast<const QLabel*>(x);
        l && !l->text().isEmpty() && l->pixmap().isNull() && !l->wordWrap())
        return std::max(x->width(), l->sizeHint().width());
    if (const auto* b = qobject_cast<const QAbstractButton*>(x); b && !b->text().isEmpty())
        return std::max(x->width(), b->sizeHint().width());
    return x->width();
}

// Containers whose children stand where the page put them: not a bound control's own parts,
// not a picture's marks, not what a layout or a scroll area places.
bool PlacesByHand(const QWidget* c) {
    return !c->layout() && !qobject_cast<const w::ctx_BoundFrame*>(c) &&
           !qobject_cast<const QLabel*>(c) && !qobject_cast<const QAbstractButton*>(c) &&
           !qobject_cast<const QAbstractScrollArea*>(c) &&
           !(c->parentWidget() && qobject_cast<const QAbstractScrollArea*>(c->parentWidget()));
}

// Where each control stood before any fitting, a text no taller than it reads: only controls
// that were clear of each other must stay so.
using Places = std::map<const QWidget*, QRect>;

// Covers every descendant of root and has to be taken before the first resize, or widened controls
// would already seem to overlap.
Places PlacesOf(QWidget* root) {
    Places before;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        QRect r = w->geometry();
        // The height is cut to what the text needs, at least 1, so that a label with a tall box
        // does not count as standing in the row beneath it.
        if (TextWidth(w) != w->width() || qobject_cast<QLabel*>(w))
            r.setHeight(std::min(r.height(), std::max(1, w->sizeHint().height())));
        before[w] = r;
    }
    return before;
}

// Widens the direct children first, then pushes apart those that now collide. The size of the
// container itself changes only if grow is set.
void FitContainer(QWidget* c, bool grow, Places& before) {
    constexpr int kGap = 6;
    std::vector<QWidget*> items;
    for (QObject* o : c->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) items.push_back(w);
    for (QWidget* w : items)
        if (const int need = TextWidth(w); need > w->width()) w->resize(need, w->height());
    // Each round takes the leftmost control that is run into and moves everything at or right of
    // its x by the largest overlap, which keeps columns aligned. A control at 10 widened to 80
    // against one at 70 gives 10 + 80 + 6 - 70 = 26, so that column moves to 96. The round limit
    // ensures an end.
    for (int round = 0; round < 64; ++round) {
        int column = -1, shift = 0;
        for (QWidget* a : items)
            for (QWidget* b : items) {
                const QRect& ra = before[a];
                const QRect& rb = before[b];
                // Only a pair that was clear side by side counts. Controls that began within 2
                // pixels of each other, or already overlapped across, are left together.
                if (a == b || ra.left() + 2 >= rb.left() || ra.right() >= rb.left()) continue;
                if (ra.top() > rb.bottom() || rb.top() > ra.bottom()) continue;
                const int over = a->x() + a->width() + kGap - b->x();
                if (over <= 0) continue;
                if (column < 0 || b->x() < column) column = b->x(), shift = 0;
                if (b->x() == column) shift = std::max(shift, over);
            }
        if (column < 0) break;
        for (QWidget* w : items)
            if (w->x() >= column) w->move(w->x() + shift, w->y());
    }
    if (!grow) return;
    int right = 0;
    // Hidden controls take part in the shifting above but do not make the container wider.
    for (QWidget* w : items)
        if (!w->isHidden()) right = std::max(right, w->x() + w->width() + kGap);
    if (const auto* box = qobject_cast<const QGroupBox*>(c); box && !box->title().isEmpty())
        right = std::max(right, box->fontMetrics().horizontalAdvance(box->title()) + 16);
    if (right > c->width()) c->resize(right, c->height());
}

}  // namespace

void FitPlacedTexts(QWidget* root) {
    // The innermost containers first: a frame that grows is then fitted in its own container.
    std::vector<QWidget*> containers;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (!w->isWindow() && PlacesByHand(w)) containers.push_back(w);
    const auto depth = [root](const QWidget* w) {
        int d = 0;
        for (; w && w != root; w = w->parentWidget()) ++d;
        return d;
    };
    // A parent must come after its children, since their growth changes what it has to hold. The
    // sort is stable, so equal depths keep the order in which they were found.
    std::stable_sort(containers.begin(), containers.end(),
                     [&](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    Places before = PlacesOf(root);
    for (QWidget* c : containers) FitContainer(c, true, before);
    // The root isn't resized; it gets a minimum size below.
    FitContainer(root, false, before);
    const QRect held = root->childrenRect();
    // QRect's right and bottom are the last pixels inside, so adding 7 leaves a margin of 6.
    root->setMinimumSize(held.right() + 7, held.bottom() + 7);
}

void PushToControls(const binding::MultiControlTag& record) {
    for (QObject* c : record.Controls) {
        binding::Set(c, "DeviceValue", record.DeviceValue);
        binding::Set(c, "DataNotAvailable", record.DataNotAvailable);
    }
}

// Does nothing if the state is already counted, so a repeated load or unload can't shift the
// counters. Without settings `counted` stays as it was, and a later call can still count.
void CountDeviceForm(bool& counted, bool open) {
    auto& settings = Ctx().o_AppSettings;
    if (!settings || counted == open) return;
    const int step = open ? 1 : -1;
    settings->FormCount(std::int16_t(settings->FormCount() + step));
    settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + step));
    counted = open;
}

}  // namespace gdx::pages::guided
