// The INI document model: documents of tags (sections), tags of items (name=value lines), the
// text format that Load reads and Save writes. Plain C++; the COM objects of profilestore.so
// derive from these classes and take over their reference count.
//
// Texts are UTF-16, as the BSTRs they stand for, and may be unset (a null BSTR). Each object
// guards its own fields with its own mutex; calls go downwards only (document, then tag, then
// item), so the locks never meet in the other order.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/types.h"
#include "profilestore/errors.h"

namespace hv::profilestore {

using Text = std::optional<std::u16string>;          // unset: never set, or set from a null BSTR
using TextArg = std::optional<std::u16string_view>;  // nullopt: a null BSTR

// An intrusive reference count. New objects start with one reference, which Ref::Adopt takes.
// The COM classes override AddRef/Release so that there is one count per object.
class RefCounted {
public:
    virtual ULONG AddRef() { return ++refs_; }
    virtual ULONG Release() {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> refs_{1};
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    static Ref Adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Both texts upper-cased in the letters a-z only, then compared exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
bool ContainsNoCase(std::u16string_view text, std::u16string_view part);

// One name=value line.
class IniItem : public RefCounted {
public:
    // Getters give E_LINI_OUT_OF_MEMORY for a text never set; a put of an unset text leaves the
    // text unset and gives E_LINI_OUT_OF_MEMORY.
    HRESULT GetName(std::u16string* out) const;
    HRESULT PutName(Text name);
    HRESULT GetValue(std::u16string* out) const;
    HRESULT PutValue(Text value);

    // Calls f(name, value) under the item's lock.
    template <class F>
    decltype(auto) Read(F&& f) const {
        std::lock_guard lock(mu_);
        return f(name_, value_);
    }

private:
    mutable std::mutex mu_;
    Text name_;
    Text value_;
};

// One section: its header text (brackets included) and its items in order.
class IniTag : public RefCounted {
public:
    HRESULT AddItem(IniItem* item);  // E_LINI_ADD_ITEM_FAILED when full, E_POINTER for null
    HRESULT GetText(std::u16string* out) const;
    HRESULT PutText(Text text);
    HRESULT GetItemByName(TextArg name, Ref<IniItem>* item) const;
    // Creates an item with name and value and appends it; E_LINI_ADD_ITEM_FAILED when full.
    HRESULT AddItem2(Text name, Text value);
    HRESULT RemoveItemByName(TextArg name);
    LONG ItemCount() const;
    HRESULT GetItemByIndex(LONG index, Ref<IniItem>* item) const;  // 1-based
    // The first item whose name equals key or whose value begins with key followed by ",";
    // failing that, the first whose name contains key or whose value contains key and ",".
    HRESULT GetItemByKey(TextArg key, Ref<IniItem>* item) const;
    HRESULT RemoveItemByIndex(LONG index);

    // Calls f(text, items) under the tag's lock.
    template <class F>
    decltype(auto) Read(F&& f) const {
        std::lock_guard lock(mu_);
        return f(text_, items_);
    }

protected:
    // A new, empty item; null when it cannot be made.
    virtual Ref<IniItem> NewItem();

private:
    mutable std::mutex mu_;
    Text text_;
    std::vector<Ref<IniItem>> items_;
};

// A document: up to 250 tags in order.
class IniDocument : public RefCounted {
public:
    HRESULT AddTag(IniTag* tag);  // E_LINI_ADD_TAG_FAILED when full, E_POINTER for null
    HRESULT GetTagByName(TextArg name, Ref<IniTag>* tag) const;
    HRESULT RemoveTagByName(TextArg name);
    // Adds the sections and items of the file; the document is not emptied first.
    HRESULT Load(TextArg fileName);
    HRESULT LoadText(std::string_view text);  // the same, from the file's bytes
    void Unload();
    HRESULT AddTag2(Text text);
    // Writes the document. The target is replaced only once the whole text is written: a
    // failure leaves an existing file as it was. A text with a line feed could not be read
    // back: E_LINI_INVALID_ENTRY.
    HRESULT Save(TextArg fileName) const;
    HRESULT SaveText(std::string* out) const;  // the bytes Save writes
    LONG TagCount() const;
    HRESULT GetTagByIndex(LONG index, Ref<IniTag>* tag) const;  // 1-based
    HRESULT RemoveTagByIndex(LONG index);

protected:
    // A new tag without text; null when it cannot be made.
    virtual Ref<IniTag> NewTag();

private:
    HRESULT AddTagLocked(Ref<IniTag> tag);
    HRESULT AddTag2Locked(Text text);
    Ref<IniTag> FindTagLocked(std::u16string_view name) const;
    HRESULT LoadTextLocked(std::string_view text);

    mutable std::mutex mu_;
    std::vector<Ref<IniTag>> tags_;
};

// The file name of a Load or Save as the ANSI path to open ("\" taken as "/", an existing
// file found without regard to case); false when it
// is null, empty, longer than kMaxFileNameBytes or not expressible in the code page.
bool AnsiFileName(TextArg fileName, std::string* path);

}  // namespace hv::profilestore
