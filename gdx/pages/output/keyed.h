// The plain controls of the output forms captioned from a language key, which they keep as
// their Tag.
#pragma once

#include <QPushButton>

#include "gdx/core/ui/forms.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages {

inline QPushButton* KeyedButton(QWidget* parent, const QString& name, const char* key) {
    auto* b = new QPushButton(AppQ(key), parent);
    b->setObjectName(name);
    SetLanguageKey(b, key);
    b->setAutoDefault(false);
    return b;
}

}  // namespace gdx::pages

#pragma GCC visibility pop
