// The test's references to a channel item (its own, and those a pending write holds, which the
// channel's write job would release), released at the end of the test.
#pragma once

#include <utility>

#include "servers/framework/items.h"

namespace framework_test {

struct ItemRef {
    CDevDef* p = nullptr;
    int refs = 1;
    ItemRef() = default;
    explicit ItemRef(CDevDef* d) : p(d) {}
    ItemRef(ItemRef&& o) noexcept : p(o.p), refs(o.refs) { o.p = nullptr; }
    ItemRef& operator=(ItemRef&& o) noexcept {
        std::swap(p, o.p);
        std::swap(refs, o.refs);
        return *this;
    }
    ~ItemRef() {
        for (int i = 0; p && i < refs; ++i) p->Release();
    }
    operator CDevDef*() const { return p; }
    CDevDef* operator->() const { return p; }
};

}  // namespace framework_test
