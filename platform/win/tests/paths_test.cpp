/*
 * Checks that Windows-style path, file, module and version calls give Windows results on a POSIX
 * file system. Several tests build a small tree under the test root, then call through names with
 * backslashes or other letter case, and read GetLastError straight after the failing call, before
 * another call can replace it. The module and version tests work on the built test binaries, with
 * QueryText reading one text out of a version block already loaded. The narrowing of the root's
 * permissions runs in a forked child, and the parent inspects the modes left on disk.
 */
#include "platform/win/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/win/root.h"
#include "platform/win/sync.h"
#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

// Leaves a one-byte file, cutting down one that exists. It makes no folders, so the parent must be
// there already.
void Touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

TEST(Paths, ConvertJoinSplit) {
    EXPECT_EQ(hv::ToPosixPath(R"(C:\a\\b/c\)"), "C:/a/b/c/");
    EXPECT_EQ(hv::ToPosixPath(R"(\\server\share)"), "/server/share");
    EXPECT_EQ(hv::JoinPath("a/", "\\b"), "a/b");
    EXPECT_EQ(hv::JoinPath("a", "b"), "a/b");
    EXPECT_EQ(hv::JoinPath("", "b"), "b");
    struct Case {
        const char* in;
        const char *drive, *dir, *fname, *ext;
    };
    // Both kinds of slash end the folder part, and the extension starts at the last dot of the
    // name alone: file.tar.gz gives file.tar and .gz, while the dot in dir.d stays in the folder.
    const Case cases[] = {
        {R"(C:\dir\sub\file.tar.gz)", "C:", R"(\dir\sub\)", "file.tar", ".gz"},
        {"/opt/x/name", "", "/opt/x/", "name", ""},
        {"name.ini", "", "", "name", ".ini"},
        {R"(dir.d\noext)", "", R"(dir.d\)", "noext", ""},
    };
    for (const auto& c : cases) {
        const auto r = hv::SplitPath(c.in);
        EXPECT_EQ(r.drive, c.drive) << c.in;
        EXPECT_EQ(r.dir, c.dir) << c.in;
        EXPECT_EQ(r.fname, c.fname) << c.in;
        EXPECT_EQ(r.ext, c.ext) << c.in;
    }
}

// A name looked up again finds what the folder holds now: files added, renamed or removed
// since the last look, in a folder that had not changed for a while and in one just changed.
TEST(Paths, RepeatedLookupsSeeTheFolderAsItIsNow) {
    const fs::path dir = hv::testing::Root() / "bin";
    fs::create_directories(dir);
    for (bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "settled folder" : "folder just changed");
        fs::remove_all(dir);
        fs::create_directories(dir);
        Touch(dir / "Other.ini");
        if (settled) {
            // Set after Touch, because adding a file renews the folder's modification time. One
            // second past the start of 1970 makes the folder look long unchanged.
            const timespec old[2] = {{1, 0}, {1, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
        }
        // Repeated misses give a remembered answer the chance to form and be reused before the
        // file appears.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(hv::FindFileNoCase(dir, "loopgate.ini"));
        Touch(dir / "LOOPGATE.INI");
        EXPECT_EQ(hv::FindFileNoCase(dir, "loopgate.ini"), dir / "LOOPGATE.INI");
        // Both names are equal without case, so a stale spelling would still match; the result
        // must carry the new one.
        fs::rename(dir / "LOOPGATE.INI", dir / "LoopGate.ini");
        EXPECT_EQ(hv::FindFileNoCase(dir, "loopgate.ini"), dir / "LoopGate.ini");
        fs::remove(dir / "LoopGate.ini");
        EXPECT_FALSE(hv::FindFileNoCase(dir, "loopgate.ini"));
        EXPECT_EQ(hv::FindFileNoCase(dir, "OTHER.INI"), dir / "Other.ini");
    }
}

TEST(Paths, LookupIgnoresCaseButPrefersExact) {
    const fs::path dir = hv::testing::Root() / "shared";
    Touch(dir / "VRN2A0.INI");
    Touch(dir / "a.txt");
    Touch(dir / "A.TXT");
    EXPECT_EQ(hv::FindFileNoCase(dir, "vrn2A0.ini"), dir / "VRN2A0.INI");
    EXPECT_EQ(hv::FindFileNoCase(dir, "A.TXT"), dir / "A.TXT");
    EXPECT_EQ(hv::FindFileNoCase(dir, "a.Txt"), dir / "A.TXT");  // the smallest spelling
    EXPECT_FALSE(hv::FindFileNoCase(dir, "vrn2A1.ini"));

    const std::string winPath = hv::testing::Root().string() + R"(\SHARED\vrn2a0.ini)";
    EXPECT_EQ(hv::ResolvePathNoCase(winPath), dir / "VRN2A0.INI");
    EXPECT_TRUE(PathFileExistsA(winPath.c_str()));
    // The part that exists takes its spelling from the disk (Shared becomes shared); the missing
    // rest is kept as given, with its backslashes turned.
    EXPECT_EQ(hv::ResolvePathNoCase(hv::testing::Root().string() + R"(\Shared\new\x.ini)"),
              dir / "new" / "x.ini");
}

TEST(Paths, FolderAndFileCalls) {
    const std::string root = hv::testing::Root().string();
    const std::string dir = root + R"(\made)";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(dir.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA((root + R"(\no\such)").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

    char name[MAX_PATH];
    // A unique number of 0 asks the call to pick a number and create the file, hence the existence
    // check and a different number from the second call.
    const UINT unique = GetTempFileNameA(dir.c_str(), "logfile", 0, name);
    ASSERT_NE(unique, 0u);
    EXPECT_EQ(fs::path(name).filename().string().rfind("log", 0), 0u);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_NE(GetTempFileNameA(dir.c_str(), "log", 0, name), unique);

    Touch(hv::testing::Root() / "made" / "Src.txt");
    EXPECT_EQ(GetFileAttributesA((dir + R"(\SRC.txt)").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA((dir + R"(\none.txt)").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // TRUE means fail if the target exists: the first copy makes copy.txt, the second is refused
    // because of it.
    EXPECT_TRUE(CopyFileA((dir + R"(\src.TXT)").c_str(), (dir + R"(\copy.txt)").c_str(), TRUE));
    EXPECT_FALSE(CopyFileA((dir + R"(\src.txt)").c_str(), (dir + R"(\copy.txt)").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_FALSE(MoveFileA((dir + R"(\src.txt)").c_str(), (dir + R"(\copy.txt)").c_str()));
    EXPECT_TRUE(DeleteFileA((dir + R"(\COPY.txt)").c_str()));
    EXPECT_FALSE(DeleteFileA((dir + R"(\copy.txt)").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Paths, BufferRules) {
    char small[3];
    const DWORD need = GetTempPathA(sizeof small, small);
    char big[MAX_PATH];
    EXPECT_EQ(GetTempPathA(sizeof big, big) + 1, need);  // too small: the size with the null
    // need counts the null, so the last character sits at need - 2: for "/tmp/" need is 6 and
    // index 4 holds the slash.
    EXPECT_EQ(big[need - 2], '/');

    LPSTR part = nullptr;
    const DWORD n = GetFullPathNameA(R"(/a/b\..\c\file.ini)", sizeof big, big, &part);
    EXPECT_STREQ(big, "/a/c/file.ini");
    EXPECT_EQ(n, 13u);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "file.ini");
    // A path that ends in a slash has no file part. part still points into big from the call
    // before, so this call has to reset it to null.
    EXPECT_EQ(GetFullPathNameA("/a/b/", sizeof big, big, &part), 5u);
    EXPECT_EQ(part, nullptr);
}

// The root and its well-known folders are narrowed to the user; a folder that is a link, and
// what else the root holds, are left as they are.
TEST(Root, SecureSystemRootNarrowsTheRootAndItsFolders) {
    const fs::path root = hv::testing::Root();
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    for (const char* dir : {"registry", "bin", "shared", "config", "run", "other"})
        fs::create_directories(root / dir);
    // logs becomes a link to a folder that must keep its mode, which shows whether the narrowing
    // follows links.
    fs::remove_all(root / "logs");
    fs::create_directory_symlink(outside, root / "logs");
    // Gives a known start of 0755 whatever the umask. logs is not listed, because chmod would
    // follow the link to outside.
    for (const fs::path& p : {root, root / "registry", root / "bin", root / "shared",
                              root / "config", root / "run", root / "other", outside})
        ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    // Once per process: in a child of its own.
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs no exit handlers and does not go on into the
    // remaining tests.
    if (child == 0) {
        hv::SecureSystemRoot();
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // lstat looks at the entry itself rather than at a link's target. A path that cannot be read
    // yields 0, which matches neither expected mode.
    auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    for (const fs::path& p :
         {root, root / "registry", root / "bin", root / "shared", root / "config", root / "run"}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(mode(p), 0700u);
    }
    EXPECT_EQ(mode(root / "other"), 0755u);
    EXPECT_EQ(mode(outside), 0755u);
}

TEST(Modules, ProgramFileNameIsInTheProgramFolder) {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    const std::string expect = (hv::testing::Root() / "bin" / "hv_win_tests").string();
    EXPECT_EQ(std::string(buf, n), expect);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buf, sizeof buf), n);
    EXPECT_EQ(HvThisModule(), GetModuleHandleA(nullptr));
    // Too small: cut to nSize - 1, returns nSize, ERROR_INSUFFICIENT_BUFFER.
    char cut[6];
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof cut), 6u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(cut), expect.substr(0, 5));
}

TEST(Modules, LoadFromProgramFolderByWindowsName) {
    const fs::path built = hv::testing::BuildDir() / "tests" / "hv_win_testmod.so";
    const fs::path staged = hv::testing::Root() / "bin" / "HV_WIN_TESTMOD.so";
    // The staged name is upper case and ends in .so, while the load asks for lower case and .dll:
    // the lookup has to bridge both. The link also shows that the reported file name is the staged
    // path, not the built one.
    fs::create_symlink(built, staged);
    HMODULE h = LoadLibraryA("hv_win_testmod.dll");
    ASSERT_NE(h, nullptr) << hv::LastLoaderError();
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(h, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), staged.string());
    EXPECT_EQ(GetModuleHandleA("HV_WIN_TESTMOD"), h);
    EXPECT_EQ(LoadLibraryA(staged.c_str()), h);  // counted twice

    using SelfFn = HMODULE (*)();
    auto self = reinterpret_cast<SelfFn>(GetProcAddress(h, "HvTestModuleSelf"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self(), h);  // the module knows its own handle
    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

    // Two loads gave two references, and GetModuleHandleA added none, so the third release fails.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(LoadLibraryA("no_such_module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(hv::LastLoaderError().empty());
}

std::string QueryText(const std::vector<char>& block, const char* name) {
    LPVOID p = nullptr;
    UINT len = 0;
    const std::string q = std::string(R"(\StringFileInfo\040904b0\)") + name;
    if (!VerQueryValueA(block.data(), q.c_str(), &p, &len)) return "<none>";
    EXPECT_EQ(len, std::strlen(static_cast<char*>(p)) + 1);
    return static_cast<char*>(p);
}

TEST(Versions, ReadFromOurBinaries) {
    struct Case {
        fs::path file;
        // ms and ls each pack two 16-bit parts, high part first: 6, 0, 1, 11 becomes 6 << 16 | 0
        // and 1 << 16 | 11.
        DWORD ms, ls, type;
        const char *text, *description;
    };
    const fs::path tests = hv::testing::BuildDir() / "tests";
    const Case cases[] = {
        {tests / "hv_win_child", 6u << 16 | 0, 1u << 16 | 11, VFT_APP, "6, 0, 1, 11", "test child"},
        {tests / "hv_win_testmod.so", 4u << 16 | 74, 8702u << 16 | 0, VFT_DLL, "4, 74, 8702, 0",
         "hv_win_testmod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Not zero, so that the check below proves the call wrote to it.
        DWORD handle = 7;
        const DWORD size = GetFileVersionInfoSizeA(c.file.c_str(), &handle);
        ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(handle, 0u);
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(c.file.c_str(), 0, size, block.data()));
        LPVOID p = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &p, &len));
        ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
        const auto* ffi = static_cast<VS_FIXEDFILEINFO*>(p);
        EXPECT_EQ(ffi->dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(ffi->dwFileVersionMS, c.ms);
        EXPECT_EQ(ffi->dwFileVersionLS, c.ls);
        EXPECT_EQ(ffi->dwFileType, c.type);
        EXPECT_EQ(QueryText(block, "FileVersion"), c.text);
        EXPECT_EQ(QueryText(block, "filedescription"), c.description);
        EXPECT_EQ(QueryText(block, "NoSuchText"), "<none>");
        ASSERT_TRUE(VerQueryValueA(block.data(), R"(\VarFileInfo\Translation)", &p, &len));
        EXPECT_EQ(static_cast<WORD*>(p)[0], 0x0409);
        EXPECT_EQ(static_cast<WORD*>(p)[1], 0x04B0);
    }
    const fs::path ini = hv::testing::Root() / "plain.ini";
    Touch(ini);
    // A file without version data and a missing file both give size 0; the error code tells them
    // apart.
    EXPECT_EQ(GetFileVersionInfoSizeA(ini.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(GetFileVersionInfoSizeA((hv::testing::Root() / "none").c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    const auto v = hv::ReadFileVersion(hv::testing::BuildDir() / "bin" / "libhv_platform.so");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1);  // the project version by default
}

// A program reads its own version from its loaded headers: its own note, not one of the
// libraries it loaded (those carry the project version).
TEST(Versions, TheRunningProgramReadsItsOwn) {
    const std::string command =
        (hv::testing::BuildDir() / "tests" / "hv_win_child").string() + " version -";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    // Closing comes before the check on read, so the pipe is closed even when the child printed
    // nothing. Status 0 means the child ended normally with code 0.
    EXPECT_EQ(::pclose(out), 0);
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "6.0.1.11\n");
}

}  // namespace
