/*
 * Checks the hashing, the naming and date texts, the registry lookup, the folder search and the
 * finished listing, first by direct calls and then by running the built program. Most cases build
 * a small tree under the test root, register folders with SetString and compare the exact output,
 * CR LF included. Registry values and files have to be in place before the call under test,
 * because ReadRoots and Search look at them anew each time. The failure cases also check that no
 * partial or stray file is left behind.
 */
#include "tools/digestcheck/digestcheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "testing/file_size_limit.h"
#include "testing/root.h"
#include "tools/digestcheck/sha256.h"

namespace fs = std::filesystem;
using namespace hv::digestcheck;

namespace {

// Creates the key if needed and stores the text with its terminating null, hence the size plus
// one. A null name sets the key's default value, which is where ReadRoots looks for the suite
// folder. A failed ASSERT here leaves this helper but not the test that called it.
void SetString(const char* key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

void Write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read or hashed straight afterwards.
    std::ofstream(file, std::ios::binary) << content;
}

std::string Read(const fs::path& file) {
    // Binary mode keeps the bytes as they are, so the CR LF line ends can be compared.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sat Dec 19 11:56:27 2026
std::tm Listed() {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 19, t.tm_hour = 11, t.tm_min = 56, t.tm_sec = 27;
    // DateText takes the weekday from this field and does not work it out from the date, so it has
    // to be set to 6 for Saturday.
    t.tm_wday = 6;
    return t;
}

// Search joins folder and entry name without adding a separator, so its folder argument has to end
// in a slash.
std::string Folder(const fs::path& path) {
    return path.string() + "/";
}

}  // namespace

TEST(Sha256, GivesTheStandardTestVectors) {
    const struct {
        std::string message, sum;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // A million bytes: the file is read in several blocks.
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Cuts the label to 20 characters; otherwise a failure in the last case would print a
        // million.
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(Sha256Hex(c.message.data(), c.message.size()), c.sum);
        // The same file serves each case. Write truncates it, so nothing of a longer earlier
        // message remains.
        const fs::path file = hv::testing::Root() / "vector.bin";
        Write(file, c.message);
        // The last message needs 16 reads that return data: 15 full blocks of 65,536 bytes make
        // 983,040, and 16,960 bytes are left.
        EXPECT_EQ(Sha256File(file.string()), c.sum);
    }
}

TEST(Sha256, AFileThatCannotBeReadGivesTheReasonAndNoSum) {
    const fs::path root = hv::testing::Root();
    // The link exists but its target does not. Opening follows the link, so the reason is that of
    // the missing target.
    fs::create_symlink(root / "gone", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(Sha256File((root / "dangling").string()), "unreadable: No such file or directory");
    // A pipe with no writer would block a plain open for ever.
    EXPECT_EQ(Sha256File((root / "fifo").string()), "unreadable: not a regular file");
}

TEST(Digestcheck, NamesTheListingAfterTheLocalTimeInTwoDigitFields) {
    std::tm t = Listed();
    EXPECT_EQ(ListingFileName(t), "hash19122026115627.txt");
    EXPECT_EQ(DateText(t), "Sat Dec 19 11:56:27 2026");
    // One-digit values show the two kinds of padding: the file name fills day, hour, minute and
    // second with zeros, while the date text pads the day with a blank. 3 October 2026 is a
    // Saturday too, so the weekday stays 6.
    t.tm_mon = 9, t.tm_mday = 3, t.tm_hour = 7, t.tm_min = 5, t.tm_sec = 9, t.tm_wday = 6;
    EXPECT_EQ(ListingFileName(t), "hash03102026070509.txt");
    EXPECT_EQ(DateText(t), "Sat Oct  3 07:05:09 2026");
}

TEST(Digestcheck, SplitsTheFileListIntoItsNamesInOrder) {
    const auto names = FileNames();
    // The count and the positions below are fixed, so adding, removing or moving a name in
    // kFileList means changing them here.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "libhv_platform.so");
    EXPECT_EQ(names[8], "gdx");
    EXPECT_EQ(names.back(), "devcatalog.so");
}

// Every file of the list is there on a staged root: none is reported missing on every run.
TEST(Digestcheck, EveryListedFileIsFoundOnAStagedRoot) {
    hv::testing::StageRoot();
    const std::string bin = (hv::testing::Root() / "bin").string() + "/";
    std::ostringstream console;
    for (const std::string& name : FileNames())
        EXPECT_TRUE(Search(bin, name, console)) << name << " is not in " << bin;
}

TEST(Digestcheck, ReadsARootOnlyWhenKeyAndStringValueAreThere) {
    EXPECT_FALSE(ReadRoots().gdx);
    EXPECT_FALSE(ReadRoots().suite);

    // Now the key opens but has no value of the wanted name, so the lookup gets one step further
    // before it fails.
    SetString(kGdxKey, "Other", "/x");
    EXPECT_FALSE(ReadRoots().gdx) << "key without the value";
    // Neither folder exists on disk. ReadRoots does not check that; it only returns the registered
    // text with a slash added.
    SetString(kGdxKey, kGdxValue, "/opt/gdx");
    SetString(kSuiteKey, nullptr, "/opt/suite/");
    EXPECT_EQ(ReadRoots().gdx, "/opt/gdx/");
    EXPECT_EQ(ReadRoots().suite, "/opt/suite//") << "a trailing separator is kept";

    // With the null this is 601 bytes, more than the buffer of 512, so the query itself fails.
    SetString(kGdxKey, kGdxValue, std::string(600, 'x'));
    EXPECT_FALSE(ReadRoots().gdx) << "longer than 512 bytes";
    // Here the query succeeds, and it is the check of the value's type that turns it away.
    SetString(kSuiteKey, nullptr, "1234", REG_BINARY);
    EXPECT_FALSE(ReadRoots().suite) << "not a string";
}

TEST(Digestcheck, SearchPrefersTheFolderItselfAndThenTheLastSubfolderListed) {
    const fs::path top = hv::testing::Root() / "tree";
    Write(top / "a" / "Gdx", "1");
    Write(top / "b" / "GDX", "2");
    Write(top / "c" / "deep" / "gdx", "3");
    fs::create_directories(top / "gdx");  // a folder of that name is no match
    Write(top / ".hidden" / "gdx", "4");
    fs::create_directory_symlink(top, top / "loop");  // entered, it would never end

    // Maps each subfolder of the top folder that holds a match to the path Search would return
    // from it. Case differs on purpose, because the result must keep the spelling on disk.
    const std::map<std::string, fs::path> inside = {
        {"a", top / "a" / "Gdx"}, {"b", top / "b" / "GDX"}, {"c", top / "c" / "deep" / "gdx"}};
    std::string last;
    // The order in which a folder lists its entries is not specified, so the expected winner is
    // found by listing the same folder here: the last subfolder with a match.
    for (const auto& entry : fs::directory_iterator(top))
        if (auto it = inside.find(entry.path().filename().string()); it != inside.end())
            last = it->second.string();
    std::ostringstream console;
    EXPECT_EQ(Search(Folder(top), "gdx", console), last);
    // Three lines for three matches. The folder called gdx, the hidden folder and the link add
    // none, and the wanted name is printed instead of the spelling on disk.
    EXPECT_EQ(console.str(), "gdx\ngdx\ngdx\n");

    Write(top / "gDx", "direct");
    // The direct match ends the search at once, so how many subfolder matches are printed before
    // it depends on the listing order. The console text is therefore not compared again.
    EXPECT_EQ(Search(Folder(top), "gdx", console), Folder(top) + "gDx");
    EXPECT_EQ(Search(Folder(top / "none"), "gdx", console), std::nullopt) << "missing folder";
}

TEST(Digestcheck, ListsEveryNameWithItsSumOrTheFoldersSearched) {
    const fs::path root = hv::testing::Root();
    // The suite folder gets two slashes, the form ReadRoots returns for a value that already ends
    // in one. The lines for missing files must show it unchanged.
    const std::string gdx = Folder(root / "gdx"), suite = Folder(root / "suite") + "/";
    Write(root / "gdx" / "gdx", "gdx build");
    // Lies one folder down and differs in case; the listing must still show the name as the list
    // spells it.
    Write(root / "gdx" / "Data" / "LinkHub.so", "linkhub build");
    Write(root / "suite" / "loopgate", "loopgate build");
    Write(root / "suite" / "gdx", "the suite's copy is not taken");
    Write(root / "suite" / "Drivers" / "BSK.so", "bsk build");
    // A link without a target is not a link to a folder, so Search accepts it as a match. The
    // failure comes later, when the file is opened for its sum, and the line reads "unreadable"
    // instead of "not found".
    fs::create_symlink(root / "nowhere", root / "suite" / "busgate");

    std::ostringstream out, console;
    EXPECT_EQ(WriteListing(out, Roots{gdx, suite}, Listed(), console), 0);

    std::string expected = "Listing produced Sat Dec 19 11:56:27 2026\r\n\r\n";
    const auto sum = [](const std::string& text) { return Sha256Hex(text.data(), text.size()); };
    // Builds the expected text in list order, so the test covers the order of the lines as well as
    // their content.
    for (const std::string& name : FileNames()) {
        if (name == "gdx") {
            expected += "gdx:" + sum("gdx build");
        } else if (name == "linkhub.so") {
            expected += "linkhub.so:" + sum("linkhub build");
        } else if (name == "loopgate") {
            expected += "loopgate:" + sum("loopgate build");
        } else if (name == "bsk.so") {
            expected += "bsk.so:" + sum("bsk build");
        } else if (name == "busgate") {
            expected += "busgate:unreadable: No such file or directory";
        } else {
            expected += name + ": file not found in " + gdx + " and " + suite;
        }
        expected += "\r\n";
    }
    EXPECT_EQ(out.str(), expected);
    // The matches appear in the order of the list, not of the folders. "gdx" is there once,
    // because the suite folder is not searched after a match in the first root.
    EXPECT_EQ(console.str(), "bsk.so\nlinkhub.so\ngdx\nloopgate\nbusgate\n");
}

TEST(Digestcheck, WithOnlyTheSuiteKnownNamesOnlyItsFolder) {
    const std::string suite = Folder(hv::testing::Root() / "suite");
    Write(hv::testing::Root() / "suite" / "crashcatch", "c");
    std::ostringstream out, console;
    EXPECT_EQ(WriteListing(out, Roots{std::nullopt, suite}, Listed(), console), 0);
    std::istringstream lines(out.str());
    std::string line;
    // Skips the heading and the empty line after it.
    std::getline(lines, line), std::getline(lines, line);
    int listed = 0;
    while (std::getline(lines, line)) {
        ++listed;
        SCOPED_TRACE(line);
        if (line.rfind("crashcatch:", 0) == 0) continue;
        // getline removes the line feed only, so the carriage return is still at the end of the
        // line.
        EXPECT_EQ(line.substr(line.find(':')), ": file not found in " + suite + "\r");
    }
    EXPECT_EQ(listed, int(FileNames().size()));
}

TEST(Digestcheck, ProgramWritesTheListingIntoTheWorkingFolder) {
    hv::testing::StageRoot();
    const fs::path root = hv::testing::Root();
    const fs::path work = root / "work";
    fs::create_directories(work);
    // The program writes into its current folder, which it inherits from the test process.
    ASSERT_EQ(::chdir(work.c_str()), 0);

    // Neither folder installed: the failed run leaves the folder empty.
    EXPECT_EQ(hv::testing::RunProgram("digestcheck", {}), 1);
    EXPECT_TRUE(fs::is_empty(work));

    // The suite's folder installed.
    Write(root / "suite" / "gdx", "x");
    SetString(kSuiteKey, nullptr, (root / "suite").string());
    EXPECT_EQ(hv::testing::RunProgram("digestcheck", {}), 0);
    // Exactly one file, so the failed run before it added none.
    ASSERT_EQ(std::distance(fs::directory_iterator(work), {}), 1);
    const fs::path first = fs::directory_iterator(work)->path();
    const std::string name = first.filename().string();
    // Four letters, fourteen digits and four characters of extension make 22. The first character
    // after index 4 that is not a digit must be the dot at 18.
    EXPECT_TRUE(name.size() == 22 && name.rfind("hash", 0) == 0 &&
                name.find_first_not_of("0123456789", 4) == 18 && name.substr(18) == ".txt")
        << name;
    const std::string listing = Read(first);
    EXPECT_EQ(listing.substr(0, 17), "Listing produced ");
    // The line ends on both sides make sure that the whole line matches, not a part of a longer
    // one.
    EXPECT_NE(listing.find("\r\ngdx:" + Sha256Hex("x", 1) + "\r\n"), std::string::npos) << listing;
}

TEST(Digestcheck, AListingThatCannotBeCreatedIsReportedAndTheSearchStillRuns) {
    const fs::path suite = hv::testing::Root() / "suite";
    Write(suite / "gdx", "x");
    SetString(kSuiteKey, nullptr, suite.string());
    std::ostringstream console, errors;
    // The parent folder "no" does not exist, and opening a file for writing does not create
    // folders, so the listing cannot be opened.
    EXPECT_EQ(hv::digestcheck::Run(std::time(nullptr), hv::testing::Root() / "no" / "folder",
                                   console, errors),
              2);
    // The match is still printed, which shows that the search ran although its listing was
    // dropped.
    EXPECT_EQ(console.str(), "gdx\n");
    EXPECT_NE(errors.str().find("cannot create"), std::string::npos) << errors.str();
}

// A full disk: the listing cannot be written; the console says which file, why and what to do.
TEST(Digestcheck, AListingThatCannotBeWrittenSaysWhyAndWhatToDo) {
    const fs::path suite = hv::testing::Root() / "suite";
    Write(suite / "gdx", "x");
    SetString(kSuiteKey, nullptr, suite.string());
    const fs::path work = hv::testing::Root() / "full";
    fs::create_directories(work);
    std::ostringstream console, errors;
    int rc = 0;
    {
        // The heading alone is longer than 16 bytes, so the listing cannot fit whatever the files
        // are.
        hv::testing::FileSizeLimit full(16);
        ASSERT_TRUE(full.Ok());
        rc = hv::digestcheck::Run(std::time(nullptr), work, console, errors);
    }
    EXPECT_EQ(rc, 2);
    const std::string why = errors.str();
    EXPECT_NE(why.find("cannot write " + work.string()), std::string::npos) << why;
    // The message has to carry the cause met while writing. The fallback EIO would give a
    // different text.
    EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
    EXPECT_NE(why.find("Make room on the disk, then run digestcheck again."), std::string::npos)
        << why;
    EXPECT_TRUE(fs::is_empty(work)) << "a cut listing was left";
}

TEST(Digestcheck, WithoutAnInstallationItSaysWhyAtTheConsole) {
    const fs::path work = hv::testing::Root() / "work";
    fs::create_directories(work);
    std::ostringstream console, errors;
    // The root folder is there but no program folder is registered, so the message is the one
    // about the installation, not the one about a missing root.
    EXPECT_EQ(hv::digestcheck::Run(std::time(nullptr), work, console, errors), 1);
    const std::string why = errors.str();
    EXPECT_NE(why.find("no installation of the programs is registered"), std::string::npos) << why;
    EXPECT_NE(why.find(hv::testing::Root().string()), std::string::npos) << why;
    EXPECT_NE(why.find("HOLVISTA_ROOT"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(work));
}

// The staging step writes what the installer would: both folders are the root's programs.
TEST(Digestcheck, AStagedRootListsItsPrograms) {
    hv::testing::StageRoot();
    ASSERT_EQ(hv::testing::RunProgram("gdx", {"regserver"}), 0);
    const std::string programs = Folder(hv::testing::Root() / "bin");
    // Both values lead to the same folder, so a name found there is listed from the first root,
    // and the second would be searched only for names missing from it.
    EXPECT_EQ(ReadRoots().gdx, programs);
    EXPECT_EQ(ReadRoots().suite, programs);
    const fs::path work = hv::testing::Root() / "work";
    fs::create_directories(work);
    ASSERT_EQ(::chdir(work.c_str()), 0);
    EXPECT_EQ(hv::testing::RunProgram("digestcheck", {}), 0);
    const std::string listing = Read(fs::directory_iterator(work)->path());
    EXPECT_NE(listing.find("\r\nloopgate:"), std::string::npos) << listing;
}

// Run by hand with no root anywhere: the default root under the home folder is not made (no
// registry store), no file lands in the home folder, not even a listing in the working folder,
// and the console says that the root is missing and how to give one.
TEST(Digestcheck, WithoutAnyRootItSaysSoAndLeavesTheHomeFolderAlone) {
    hv::testing::StageRoot();
    const fs::path program = hv::testing::Root() / "bin" / "digestcheck";
    const fs::path home = hv::testing::Root() / "home";
    const fs::path work = home / "work";
    fs::create_directories(work);
    // Both variables are removed from the program's environment and HOME points into the test
    // tree, so a default root could only appear where the test looks. popen captures standard
    // output alone, hence the joining of the error stream. The change of folder happens in the
    // shell and does not move the test process.
    const std::string command = "cd '" + work.string() +
                                "' && env -u HOLVISTA_ROOT -u XDG_DATA_HOME HOME='" +
                                home.string() + "' '" + program.string() + "' 2>&1";
    // The owner closes the pipe if the test leaves early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) said += buffer;
    // Ownership is given up first, so that pclose runs once and its result, the exit status, can
    // be checked.
    const int status = ::pclose(pipe.release());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    EXPECT_NE(said.find("there is no system root at " + (home / ".local/share/holvista").string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Set HOLVISTA_ROOT"), std::string::npos) << said;
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        made.push_back(fs::relative(entry.path(), home).string());
    // The folder made by the test is the only entry allowed. Collecting the paths, not just
    // counting them, lets a failure name whatever else was created.
    EXPECT_EQ(made, std::vector<std::string>{"work"}) << said;
}
