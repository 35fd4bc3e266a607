// profilestore.so as its clients meet it: registered in a fresh system root by its own
// DllRegisterServer, created by ProgID through HKCR, called through its vtables and late-bound
// through IDispatch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "platform/win/codepage.h"
#include "profilestore/profilestore.h"
#include "testing/root.h"

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;

namespace {

// Opened in binary mode so that the tests see the exact \r\n line ends. A file that can't be
// opened gives an empty string, which then fails the comparison.
std::string ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A string value of HKCR\key (the default value when name is null); "<missing>" when absent.
std::string ClassesValue(const std::string& key, const char* name = nullptr) {
    HKEY h = nullptr;
    // A missing key and a missing value give the same marker, so a test can check for absence
    // without handling error codes.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<missing>";
    // Zeroed, so the text is terminated even if the stored value is not, as long as it is shorter
    // than the buffer.
    char buf[1024] = {};
    DWORD size = sizeof buf, type = 0;
    const LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<missing>";
}

class ProfileStoreCom : public ::testing::Test {
protected:
    void SetUp() override {
        // The root must be staged first: the module's path lies inside it and registration writes
        // to it.
        hv::testing::StageRoot();
        module_ = (hv::testing::Root() / "bin" / "profilestore.so").string();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        // Comes after registration, and TearDown balances it. The smart pointers in a test body
        // are gone by then, so the objects are released before COM shuts down.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override { CoUninitialize(); }

    template <class I>
    ComPtr<I> Create(const char* progId) {
        CLSID clsid{};
        // EXPECT is used because ASSERT cannot return from a function that has a result. On
        // failure the pointer comes back null, so callers check it before use.
        EXPECT_EQ(CLSIDFromProgID(hv::ToUtf16(progId).c_str(), &clsid), S_OK) << progId;
        ComPtr<I> p;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), p.PutVoid()),
                  S_OK)
            << progId;
        return p;
    }

    std::string module_;
};

// Another implementation of ILIniTag, which a document cannot read and must refuse.
class ForeignTag final : public hv::com::Object<ForeignTag, ILIniTag> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT AddItem(ILIniItem*) override { return E_NOTIMPL; }
    // Gives a proper header text, so a refusal of this tag must come from whose object it is and
    // not from what it contains.
    HRESULT get_Text(BSTR* t) override {
        *t = Bstr(u"[FOREIGN]").Detach();
        return S_OK;
    }
    HRESULT put_Text(BSTR) override { return E_NOTIMPL; }
    HRESULT GetItemByName(BSTR, ILIniItem**) override { return E_NOTIMPL; }
    HRESULT AddItem2(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT RemoveItemByName(BSTR) override { return E_NOTIMPL; }
    HRESULT get_ItemCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetItemByIndex(LONG, ILIniItem**) override { return E_NOTIMPL; }
    HRESULT GetItemByKey(BSTR, ILIniItem**) override { return E_NOTIMPL; }
    HRESULT RemoveItemByIndex(LONG) override { return E_NOTIMPL; }
};

}  // namespace

// Checks the registry from both ends: ProgIDs must resolve to the classes, and the class keys must
// point back to the ProgIDs, the module file and the type library. Afterwards the module is
// unregistered and samples of the entries must be gone.
TEST_F(ProfileStoreCom, RegistersItsClassesAndRemovesThem) {
    const std::string libid = hv::com::GuidToString(LIBID_PROFILESTORELib);
    struct Class {
        CLSID clsid;
        const char* name;
        IID iid;
    } classes[] = {
        {CLSID_LIniDocument, "LIniDocument", IID_ILIniDocument},
        {CLSID_LIniTag, "LIniTag", IID_ILIniTag},
        {CLSID_LIniItem, "LIniItem", IID_ILIniItem},
    };
    for (const auto& c : classes) {
        const std::string name = c.name;
        const std::string key = "CLSID\\" + hv::com::GuidToString(c.clsid);
        // Both the version-independent name and the one ending in .1 must lead to the same class.
        for (const std::string& progId : {"profilestore." + name, "profilestore." + name + ".1"}) {
            CLSID found{};
            EXPECT_EQ(CLSIDFromProgID(hv::ToUtf16(progId).c_str(), &found), S_OK) << progId;
            EXPECT_TRUE(found == c.clsid) << progId;
        }
        EXPECT_EQ(ClassesValue(key), name + " Class");
        EXPECT_EQ(ClassesValue(key + "\\ProgID"), "profilestore." + name + ".1");
        EXPECT_EQ(ClassesValue(key + "\\VersionIndependentProgID"), "profilestore." + name);
        // Compares with the path the fixture computed, which shows that the module found its own
        // location when it registered itself.
        EXPECT_EQ(ClassesValue(key + "\\InprocServer32"), module_);
        EXPECT_EQ(ClassesValue(key + "\\InprocServer32", "ThreadingModel"), "Both");
        EXPECT_NE(ClassesValue(key + "\\Programmable"), "<missing>");
        EXPECT_EQ(ClassesValue(key + "\\TypeLib"), libid);
        // Interfaces are registered through the type library entry, not through the class table,
        // so they are checked on their own.
        const std::string itf = "Interface\\" + hv::com::GuidToString(c.iid);
        EXPECT_EQ(ClassesValue(itf), "I" + name);
        EXPECT_EQ(ClassesValue(itf + "\\TypeLib"), libid);
    }
    EXPECT_EQ(ClassesValue("TypeLib\\" + libid + "\\1.0"), "profilestore 1.0 Type Library");

    // Unregisters through the tool, which must succeed as a whole before the lookups below mean
    // anything.
    ASSERT_EQ(hv::testing::RunProgram("regsvr", {"-u", "-q", module_}), 0);
    CLSID found{};
    EXPECT_NE(CLSIDFromProgID(u"profilestore.LIniDocument", &found), S_OK);
    EXPECT_EQ(ClassesValue("CLSID\\" + hv::com::GuidToString(CLSID_LIniTag)), "<missing>");
    EXPECT_EQ(ClassesValue("TypeLib\\" + libid + "\\1.0"), "<missing>");
}

TEST_F(ProfileStoreCom, ObjectsThroughTheirInterfaces) {
    auto doc = Create<ILIniDocument>("profilestore.LIniDocument");
    auto tag = Create<ILIniTag>("profilestore.LIniTag");
    auto item = Create<ILIniItem>("profilestore.LIniItem");
    ASSERT_TRUE(doc && tag && item);

    // A client-made item and tag join a document; the document hands back the same objects.
    Bstr text;
    // The item is fresh, so its value was never set; that differs from an empty value, which would
    // succeed.
    EXPECT_EQ(item->get_Value(text.Put()), E_LINI_OUT_OF_MEMORY);
    ASSERT_EQ(item->put_Name(Bstr(u"k").Get()), S_OK);
    ASSERT_EQ(item->put_Value(Bstr(u"v").Get()), S_OK);
    ASSERT_EQ(tag->put_Text(Bstr(u"[S]").Get()), S_OK);
    ASSERT_EQ(tag->AddItem(item.Get()), S_OK);
    ASSERT_EQ(doc->AddTag(tag.Get()), S_OK);
    ComPtr<ILIniTag> back;
    ASSERT_EQ(doc->GetTagByIndex(1, back.Put()), S_OK);
    // Equal pointers show that the document keeps the client's own tag and makes no copy or
    // wrapper.
    EXPECT_EQ(back.Get(), tag.Get());
    ComPtr<ILIniItem> backItem;
    // The capital K finds the item named k, so the key is compared without regard to case.
    ASSERT_EQ(back->GetItemByKey(Bstr(u"K").Get(), backItem.Put()), S_OK);
    EXPECT_EQ(backItem.Get(), item.Get());

    // Tags and items made by Load are COM objects too.
    const fs::path file = hv::testing::Root() / "config" / "com.cfg";
    const Bstr fileName(file.string());
    ASSERT_EQ(doc->Save(fileName.Get()), S_OK);
    EXPECT_EQ(ReadBytes(file), "[S]\r\nk=v\r\n\r\n");
    ASSERT_EQ(doc->Load(fileName.Get()), S_OK);
    LONG count = 0;
    ASSERT_EQ(doc->get_TagCount(&count), S_OK);
    // Load adds to what is there: the document had one tag, and the file's [S] adds a second. The
    // item k=v, however, goes to the first tag of that text, which therefore holds 1 + 1 = 2
    // items.
    EXPECT_EQ(count, 2);
    ComPtr<ILIniTag> loaded;
    ASSERT_EQ(doc->GetTagByIndex(2, loaded.Put()), S_OK);
    ASSERT_EQ(loaded->get_Text(text.Put()), S_OK);
    EXPECT_EQ(text.View(), u"[S]");
    ASSERT_EQ(tag->get_ItemCount(&count), S_OK);
    EXPECT_EQ(count, 2);  // the repeated [S] continued the first tag
    // Queried on a tag made by Load, to show that it offers the same interfaces as one made by
    // COM.
    ComPtr<ISupportErrorInfo> info = loaded.As<ISupportErrorInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_ILIniTag), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_ILIniDocument), S_FALSE);

    // Refused arguments.
    ComPtr<ForeignTag> foreign = hv::com::MakeObject<ForeignTag>();
    // The foreign object is a valid ILIniTag, so it passes the null check and fails only on the
    // private id.
    EXPECT_EQ(doc->AddTag(foreign.Get()), E_INVALIDARG);
    EXPECT_EQ(doc->AddTag(nullptr), E_POINTER);
    // A marker that is neither null nor a real object, and is only compared, never used. It shows
    // that a null name returns before the out parameter is written.
    ILIniTag* untouched = reinterpret_cast<ILIniTag*>(0x1);
    EXPECT_EQ(doc->GetTagByName(nullptr, &untouched), E_LINI_INVALID_ENTRY);
    EXPECT_EQ(untouched, reinterpret_cast<ILIniTag*>(0x1));
    EXPECT_EQ(doc->GetTagByName(Bstr(u"[none]").Get(), back.Put()), E_LINI_TAG_NOT_FOUND);
    // With a name that is merely unknown, the out parameter is cleared, unlike the null name
    // above.
    EXPECT_FALSE(back);
    EXPECT_EQ(doc->GetTagByIndex(1, nullptr), E_POINTER);
    EXPECT_EQ(doc->Load(nullptr), E_LINI_FILE_ERROR);
    // None of the refused calls may have changed the document, so it still has two tags.
    ASSERT_EQ(doc->get_TagCount(&count), S_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(ProfileStoreCom, ModuleStaysLoadedWhileItsObjectsLive) {
    auto doc = Create<ILIniDocument>("profilestore.LIniDocument");
    ASSERT_TRUE(doc);
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this finds the
    // copy that COM loaded and does not bring in another.
    void* lib = ::dlopen(module_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    // Asks the module itself through its export, since the count of live objects is kept inside
    // it.
    auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(lib, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);

    // The tag and the item are created by the model and not by a class factory, so the test covers
    // objects that COM never made directly.
    ASSERT_EQ(doc->AddTag2(Bstr(u"[T]").Get()), S_OK);
    ComPtr<ILIniTag> tag;
    ASSERT_EQ(doc->GetTagByIndex(1, tag.Put()), S_OK);
    ASSERT_EQ(tag->AddItem2(Bstr(u"k").Get(), Bstr(u"v").Get()), S_OK);
    ComPtr<ILIniItem> item;
    ASSERT_EQ(tag->GetItemByIndex(1, item.Put()), S_OK);
    doc.Reset();
    tag.Reset();
    // With the document and tag pointers released, the item alone must keep the module loaded;
    // unloading now would leave its vtable pointing at unmapped code.
    EXPECT_EQ(canUnload(), S_FALSE);  // the item still lives
    item.Reset();
    // The last object is gone, so nothing holds the module any more.
    EXPECT_EQ(canUnload(), S_OK);
    ::dlclose(lib);
}

TEST_F(ProfileStoreCom, LateBindingThroughIDispatch) {
    // From here on only IDispatch is used, as a scripting client would do, with no call through
    // the custom interfaces.
    ComPtr<IDispatch> doc = Create<IDispatch>("profilestore.LIniDocument");
    ASSERT_TRUE(doc);
    // Clients bind by these names.
    struct Name {
        const char* name;
        DISPID id;
    } docNames[] = {{"AddTag", 1},
                    {"GetTagByName", 2},
                    {"RemoveTagByName", 3},
                    {"Load", 4},
                    {"Unload", 5},
                    {"AddTag2", 6},
                    {"Save", 7},
                    {"TagCount", 8},
                    {"GetTagByIndex", 9},
                    {"removetagbyindex", 10}};
    // The ids are written out as numbers because clients may have stored them, so renumbering the
    // enumeration must fail here. The last name is in lower case to show that names match in any
    // case.
    for (const auto& n : docNames) {
        DISPID id = 0;
        EXPECT_EQ(hv::com::GetDispId(doc.Get(), n.name, &id), S_OK) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }
    DISPID id = 0;
    // AddItem belongs to tags; a document must not answer for it.
    EXPECT_EQ(hv::com::GetDispId(doc.Get(), "AddItem", &id), DISP_E_UNKNOWNNAME);

    Variant args[2];
    args[0] = Variant("[S]");
    ASSERT_EQ(hv::com::CallMethod(doc.Get(), "AddTag2", hv::com::AsVariants({args, 1})), S_OK);
    Variant result;
    // The tag was added as [S] and is looked up as [s], so the search ignores case.
    args[0] = Variant("[s]");
    ASSERT_EQ(hv::com::CallMethod(doc.Get(), "GetTagByName", hv::com::AsVariants({args, 1}),
                                  result.Put()),
              S_OK);
    ASSERT_EQ(result.Type(), VT_DISPATCH);
    // The tag needs a holder of its own, because result is overwritten by the calls that follow.
    ComPtr<IDispatch> tag(result->pdispVal);

    struct Name tagNames[] = {
        {"AddItem", 1},          {"Text", 2},      {"GetItemByName", 3},  {"AddItem2", 4},
        {"RemoveItemByName", 5}, {"ItemCount", 6}, {"GetItemByIndex", 7}, {"GetItemByKey", 8},
        {"RemoveItemByIndex", 9}};
    for (const auto& n : tagNames) {
        EXPECT_EQ(hv::com::GetDispId(tag.Get(), n.name, &id), S_OK) << n.name;
        EXPECT_EQ(id, n.id) << n.name;
    }

    // Arguments are given in the order of the method's signature, name before value; the saved
    // file at the end would show them swapped if the order were lost.
    args[0] = Variant("Entry1");
    args[1] = Variant("0,Pressure,12,8");
    ASSERT_EQ(hv::com::CallMethod(tag.Get(), "AddItem2", hv::com::AsVariants(args)), S_OK);
    ASSERT_EQ(hv::com::GetProperty(tag.Get(), "ItemCount", result.Put()), S_OK);
    EXPECT_EQ(result.ToLong(), 1);
    ASSERT_EQ(hv::com::GetProperty(tag.Get(), "Text", result.Put()), S_OK);
    EXPECT_EQ(result.ToString(), "[S]");

    // The name Entry1 neither equals nor contains the key, and the value begins with "0,". The
    // match comes from the second rule: the value contains "Pressure,", with case ignored.
    args[0] = Variant("pressure");
    ASSERT_EQ(hv::com::CallMethod(tag.Get(), "GetItemByKey", hv::com::AsVariants({args, 1}),
                                  result.Put()),
              S_OK);
    ASSERT_EQ(result.Type(), VT_DISPATCH);
    ComPtr<IDispatch> item(result->pdispVal);
    EXPECT_EQ(hv::com::GetDispId(item.Get(), "Name", &id), S_OK);
    EXPECT_EQ(id, 1);
    // Changes the item inside the tag, not a copy; the file saved below must show the new value.
    ASSERT_EQ(hv::com::PutProperty(item.Get(), "Value", *Variant("2,Pressure,12,8").Get()), S_OK);
    ASSERT_EQ(hv::com::GetProperty(item.Get(), "Value", result.Put()), S_OK);
    EXPECT_EQ(result.ToString(), "2,Pressure,12,8");

    // A tag passed by its IDispatch joins another document.
    ComPtr<IDispatch> other = Create<IDispatch>("profilestore.LIniDocument");
    // Passes a plain IDispatch pointer, so the module has to query it for ILIniTag before it can
    // add the tag.
    args[0] = Variant(tag.Get());
    ASSERT_EQ(hv::com::CallMethod(other.Get(), "AddTag", hv::com::AsVariants({args, 1})), S_OK);
    const fs::path file = hv::testing::Root() / "config" / "late.cfg";
    args[0] = Variant(file.string());
    ASSERT_EQ(hv::com::CallMethod(other.Get(), "Save", hv::com::AsVariants({args, 1})), S_OK);
    // The second document writes the value that was put through the item earlier, so the tag and
    // its item are shared between both documents.
    EXPECT_EQ(ReadBytes(file), "[S]\r\nEntry1=2,Pressure,12,8\r\n\r\n");

    // A failing method reaches the caller as an exception carrying its code.
    struct Failure {
        const char* method;
        Variant arg;
        HRESULT code;
    } failures[] = {
        {"GetTagByName", Variant("[none]"), E_LINI_TAG_NOT_FOUND},
        {"GetTagByIndex", Variant(LONG(0)), E_LINI_INDEX_OUT_OF_RANGE},
        {"Load", Variant((hv::testing::Root() / "missing.ini").string()), E_LINI_FILE_ERROR},
    };
    // The three cases are an unknown name, index 0, which lies below the first valid index 1, and
    // a file that doesn't exist. Each must arrive as the same general code, with the specific one
    // in scode.
    for (auto& f : failures) {
        EXCEPINFO excep{};
        const HRESULT hr =
            hv::com::InvokeByName(doc.Get(), f.method, DISPATCH_METHOD,
                                  std::span<VARIANT>(f.arg.Get(), 1), result.Put(), &excep);
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << f.method;
        EXPECT_EQ(excep.scode, f.code) << f.method;
        // Frees the strings that the callee may have placed in the structure, as the caller owns
        // them.
        hv::com::ClearExcepInfo(&excep);
    }
    // The text can't become a number, so the call fails while its argument is read. The method
    // never runs, and the error arrives directly instead of as an exception.
    args[0] = Variant("x");
    EXPECT_EQ(hv::com::CallMethod(doc.Get(), "GetTagByIndex", hv::com::AsVariants({args, 1}),
                                  result.Put()),
              DISP_E_TYPEMISMATCH);
    // With no argument at all the count check answers first, before any conversion is tried.
    EXPECT_EQ(hv::com::CallMethod(doc.Get(), "GetTagByIndex", {}, result.Put()),
              DISP_E_BADPARAMCOUNT);
}
