// A page's controls declared as data: one row per control, built in table order onto a tab or a
// frame. A bound row carries what the binding needs of its register (tag, families, versions,
// unit, limits); a plain row is a caption, button or frame keyed by its language text. A row's
// `into` takes the built control into the page's member of its type. UI thread only.
#pragma once

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QObject>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gdx/pages/pagekit.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages {

enum class Ctl : int {
    // Bound (widgetpack) controls.
    Text,    // text entry (ctx_GDXTextBox, no unit)
    Number,  // numeric entry with a unit (ctx_GDXTextBox)
    Combo,
    List,
    Check,   // one bit of a bit field when `bit` is set
    Option,  // one value (`value`) of an enumeration
    Label,
    Slider,
    UpDown,
    Image,
    // Plain Qt controls (after every bound kind).
    Caption,  // QLabel with the text of `key`
    Button,   // QPushButton with the text of `key` (no text without one)
    Frame,    // QGroupBox titled by `key`; rows naming it as `in` go inside
    Picture,  // QLabel without text, for a picture
    Entry,    // QLineEdit of the page's own text, read only with kRowReadOnly
};

enum RowFlag : unsigned {
    kRowInput = 1u << 0,      // an input register (read only at the device)
    kRowHidden = 1u << 1,     // built and bound, never shown
    kRowUnplaced = 1u << 2,   // the page places it itself
    kRowReadOnly = 1u << 3,   // a plain text entry the user cannot edit
    kRowOwnLayout = 1u << 4,  // Frame: built without a layout; the page places what goes in
    // On the line of the placed row before it, in the same form.
    kRowBeside = 1u << 5,
    // A frame whose rows stand in a column, each as tall as the frame gives it, a label on
    // the left of its control; a frame is a form otherwise.
    kRowColumn = 1u << 6,
    kRowShownLater = 1u << 7,  // placed, and hidden until the page shows it
    // Frame: a plain panel without border or title (a QFrame), such as a picture with labels.
    kRowPanel = 1u << 8,
    // Frame: its rows one under the other, a label above its control.
    kRowStacked = 1u << 9,
};

// Takes a built control into a page member of its own type; a row whose kind builds another
// type is a programming fault of the table and is thrown as std::logic_error at build time.
class Into {
public:
    Into() = default;
    template <class T>
    Into(T*& member)  // NOLINT: a row's field reads best without a call
        : m_member(&member), m_set([](void* m, QObject* o) {
              auto* t = qobject_cast<T*>(o);
              if (!t) FailType(o, T::staticMetaObject.className());
              *static_cast<T**>(m) = t;
          }) {}
    void operator()(QObject* built) const {
        if (m_set) m_set(m_member, built);
    }

private:
    [[noreturn]] static void FailType(QObject* o, const char* wanted);
    void* m_member = nullptr;
    void (*m_set)(void*, QObject*) = nullptr;
};

struct PageRow {
    const char* name;  // the control's object name
    Ctl kind;
    const char* tag = "";          // bound: the register; Caption/Button/Frame: unused
    const char* families = "";     // "YSL,BSK"; empty for every family
    const char* versions = "";     // the least version per family, "2B0,2B0"
    const char* maxVersions = "";  // the last version per family
    // The language key of a caption, button or frame, or the Tag of a bound control.
    const char* key = nullptr;
    // The name of a label beside it: an unplaced Label row of that name earlier in the table,
    // else a bound label of the same register, or, with `caption` (a language key), a plain
    // caption.
    const char* label = nullptr;
    const char* caption = nullptr;
    const char* labelVersions = nullptr;  // the bound label's least versions; `versions` unset
    const char* in = nullptr;             // the frame row it goes into; none for the container
    // Text/Number: the device unit, also its output and default unit (0 is millimetres); the
    // widget's own when unset.
    std::optional<int> unit = std::nullopt;
    int unitType = kUnitNone;  // Number: the unit category
    // Text/Number: the unit's caption until the binding shows the output unit's.
    const char* unitCaption = nullptr;
    int digits = 0;  // Text/Number: NumberOfDigits
    int length = 0;  // Text/Number: MaxLength
    // Number: limits; open when unset (the description's).
    std::optional<double> min = std::nullopt;
    std::optional<double> max = std::nullopt;
    int bit = -1;   // Check: the bit field entry
    int value = 0;  // Option: the enumeration's value
    unsigned flags = 0;
    Into into{};
    Into labelInto{};  // the label beside it, into a page member
};

// Builds the rows in order. A row goes into the layout of its frame (`in`), or into `layout`
// (which belongs to `container`; none leaves them for the page to place); with a label it takes
// a labelled row of a form layout, or the label and then the control in any other layout.
// Returns the built controls in table order (labels and captions not counted). A frame named by
// `in` must come earlier in the table.
std::vector<QWidget*> BuildRows(QWidget* container, QLayout* layout, std::span<const PageRow> rows);
inline std::vector<QWidget*> BuildRows(QWidget* container, QLayout* layout,
                                       std::initializer_list<PageRow> rows) {
    return BuildRows(container, layout, std::span<const PageRow>(rows.begin(), rows.size()));
}

// Each note (an entry's example, its length) on its own line under its entry, in the entries'
// column of `form`, the entry and its note already placed or built.
void PlaceNotesBelow(QFormLayout* form,
                     std::initializer_list<std::pair<QWidget*, QWidget*>> entryAndNote);

// The example under a date entry, in the format the entry shows its date in.
void ShowDateExample(QLabel* note);

// Builds the rows side by side in a new line at the end of `column`, right-aligned: the buttons
// under a dialog.
std::vector<QWidget*> BuildButtonLine(QWidget* container, QBoxLayout* column,
                                      std::initializer_list<PageRow> rows);

[[noreturn]] void FailChild(const QObject* form, const char* name);
// The form's child of that name and type; GdxError 438 when it has none.
template <class T>
T* Child(const QObject* form, const char* name) {
    auto* c = form->findChild<T*>(QString::fromLatin1(name));
    if (!c) FailChild(form, name);
    return c;
}

}  // namespace gdx::pages

#pragma GCC visibility pop
