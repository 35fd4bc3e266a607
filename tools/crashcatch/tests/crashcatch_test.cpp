// crashcatch as the servers and an administrator use it: the command line and its exit codes,
// the AeDebug registration, the settings file, and real reports of a crashed and a running
// process read back by independent readers (readelf, gdb, unzip).
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/registry/registry.h"
#include "testing/root.h"
#include "tools/crashcatch/crashcatch.h"
#include "tools/crashcatch/settings.h"

namespace fs = std::filesystem;
using namespace hv::crashcatch;

namespace {

// What one call showed, for messages and questions alike; the icon tells the two apart.
struct Box {
    std::string text, title;
    BoxIcon icon;
};

// Answers at once and keeps what it was shown, so RunCrashCatch can run inside the test without
// waiting for a user.
class RecordingUi : public Ui {
public:
    // The reply to a yes/no question. It stays false, which the empty command line below relies
    // on: the offer to install is declined and the registry is left alone.
    bool answer = false;
    std::vector<Box> boxes;
    int dialogs = 0;
    void MessageBox(const std::string& text, const std::string& title, BoxIcon icon) override {
        boxes.push_back({text, title, icon});
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        boxes.push_back({text, title, BoxIcon::question});
        return answer;
    }
    void CrashDialog(const std::string&, const std::string&, const std::string&, int) override {
        ++dialogs;
    }
};

// RunCrashCatch gets this path as its own program's. The settings code derives both the INI file,
// bin/crashcatch.INI, and the base folder, the test root, from it.
std::string Program() {
    return (hv::testing::Root() / "bin" / "crashcatch").string();
}
fs::path CrashLog() {
    return hv::testing::Root() / "CrashLog";
}

// Replaces the whole file, so no key of an earlier call lives on. The stream is a temporary that
// closes at the end of the statement, which means the text is on disk when the function returns.
void WriteIni(const std::string& text) {
    fs::create_directories(hv::testing::Root() / "bin");
    std::ofstream(hv::testing::Root() / "bin" / "crashcatch.INI") << text;
}

std::string ReadAll(const fs::path& p) {
    // Binary mode, as the reports are compared with their "\r\n" line ends.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output of a shell command (its standard error too).
std::string Shell(const std::string& command) {
    std::string out;
    // pclose, run when the pointer goes out of scope, also waits for the command to end. If popen
    // fails the pointer is null, the loop does not run and the output is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    std::array<char, 4096> buf;
    while (pipe && std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    return out;
}

// The extension includes its dot. With the error code a folder that does not exist gives an empty
// list instead of an exception, and the size checks of the tests then report it. The order of the
// files is unspecified.
std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path());
    return out;
}

// Runs the crasher and waits for the reporter it started too: the server ends as soon as its
// dump is written, the reporter goes on with the text report and the archive. The reporter is
// adopted by this process (a child subreaper) and waited for, at most kReporterBoundMs.
constexpr int kReporterBoundMs = 120000;
// The result is the crasher's own exit code; that of the reporter is not looked at. No other child
// of the test may be running during the call, since the wait covers every child and would then
// last until the bound.
int RunCrasher(const std::vector<std::string>& args = {}) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const int code = hv::testing::RunProgram("crashcatch_crasher", args);
    // Counts only the pauses of 20 ms, so the bound comes to 6000 rounds. A round that collects a
    // child goes on to the next one without a pause.
    for (int waited = 0; waited < kReporterBoundMs; waited += 20) {
        const pid_t r = ::waitpid(-1, nullptr, WNOHANG);
        // No child is left, neither the crasher nor an adopted reporter, so the files in the crash
        // folder are final.
        if (r < 0 && errno == ECHILD) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code;
}

// Registering needs this key to exist: the "-i" line of the exit code test fails for want of it.
// The caller closes the handle.
HKEY CreateAeDebug() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAeDebugKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// The marker tells an absent value from an empty one. The buffer starts zeroed, so the text ends
// with a null whatever the stored size says.
std::string Value(HKEY key, const char* name) {
    char buf[600] = {};
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    return buf;
}

// A REG_SZ value is stored with its terminating null, hence the size plus one.
void SetValue(HKEY key, const char* name, const std::string& v) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>(v.size() + 1));
}

}  // namespace

TEST(CrashCatchCommandLine, TokensSwitchesAndComment) {
    CommandLine cl =
        ParseCommandLine("-P 12 -e 7 -panicinfo -4096 junk -c \"a\\nb \\\"q\\\" c:\\\\x\" -i");
    // The word "junk", which belongs to no switch, is skipped without spoiling the switches around
    // it.
    EXPECT_EQ(cl.pids, std::vector<long>{12});
    EXPECT_EQ(cl.event, 7);
    EXPECT_EQ(cl.panicInfo, -4096);
    EXPECT_EQ(cl.comment, "a\r\nb \"q\" c:\\x");
    EXPECT_TRUE(cl.install);

    // Without a quote no comment is taken and the word is ignored.
    cl = ParseCommandLine("-DebugReport -c word -p 3");
    EXPECT_EQ(cl.comment, "");
    EXPECT_EQ(cl.pids, std::vector<long>{3});
    EXPECT_TRUE(cl.debugReport);

    // Twenty-five processes are named and the first twenty are kept, so the last one in the list
    // is 20 and the surplus is dropped without an error.
    std::string many;
    for (int i = 1; i <= 25; ++i) many += "-p " + std::to_string(i) + " ";
    cl = ParseCommandLine(many);
    ASSERT_EQ(cl.pids.size(), 20u);
    EXPECT_EQ(cl.pids.back(), 20);

    // The arguments of the program rejoin to the one line the tokeniser takes.
    char a0[] = "crashcatch", a1[] = "-c", a2[] = "two words \"q\"";
    char* argv[] = {a0, a1, a2};
    // The last argument holds blanks and quotes. Joining has to put it in quotes and escape those
    // inside, because the tokeniser takes a comment only when it starts with a quote.
    EXPECT_EQ(ParseCommandLine(JoinArguments(3, argv)).comment, "two words \"q\"");
}

// Runs each line against a root without an AeDebug key and without the named process, so the
// failures come from the surroundings and not from mocks.
TEST(CrashCatchCommandLine, ExitCodesAndMessages) {
    struct Case {
        std::string line;
        int code;
        std::string box;       // start of the one box shown; empty for none
        std::string why = {};  // what the failure's box says of its cause and the remedy
    };
    // In these cases 2 stands for a line that is refused, 1 for a registration or an attach that
    // failed, and 3 for a report on a process that does not exist. With -PanicInfo that last
    // failure shows no box. The number 999999999 lies above the highest process number Linux gives
    // out, so it cannot belong to a real process.
    const Case cases[] = {
        {"", 0, "Do you want to install crashcatch"},  // answered No
        {"-p 5 -e 0", 2, "Invalid Command line:\n\"-p 5 -e 0\"\n\nTo install as JIT debugger:"},
        {"-x", 2, "Invalid Command line:"},
        {"-i", 1, "Could not register as a JIT debugger.\n",  // no AeDebug key
         "settings (AeDebug) are missing or may not be changed by this user. Run crashcatch again"},
        {"-u", 1, "Could not uninstall.\n",
         "settings (AeDebug) are missing or may not be changed by this user. Run crashcatch again"},
        {"-p 999999999 -PanicInfo 4096", 3, ""},
        {"-p 999999999 -e 7", 1, "Could not attach to process 999999999\n",
         "The process has ended, or this user may not trace it. Check the process number"},
        {"-DebugReport -PanicInfo 4096 -p 999999999", 3, ""},
        {"-DebugReport -p 999999999", 3,
         "No debug report was made: process 999999999 does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new recorder for each line, so the count of boxes below belongs to this line alone.
        RecordingUi ui;
        EXPECT_EQ(RunCrashCatch(c.line, Program(), ui), c.code);
        if (c.box.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            // Stops the test here if the count is wrong, as the next lines index the first box.
            ASSERT_EQ(ui.boxes.size(), 1u);
            // Searching backwards from position 0 can match only there, which makes this a test of
            // how the text starts.
            EXPECT_EQ(ui.boxes[0].text.rfind(c.box, 0), 0u) << ui.boxes[0].text;
            // An empty cause is found in every text, so cases that give none pass.
            EXPECT_NE(ui.boxes[0].text.find(c.why), std::string::npos) << ui.boxes[0].text;
            EXPECT_EQ(ui.boxes[0].title, "crashcatch");
        }
    }
    EXPECT_FALSE(fs::exists(CrashLog() / "UnknownModule"));
}

// Follows the two values through install, a second install and uninstall: "Debugger" holds the
// active line, "Precrashcatch" the one it displaced.
TEST(CrashCatchRegistration, InstallKeepsThePreviousDebuggerForUninstall) {
    HKEY key = CreateAeDebug();
    RecordingUi ui;
    // No "Debugger" yet: only it is written.
    EXPECT_EQ(RunCrashCatch("-i", Program(), ui), 0);
    // The program path is quoted because it may hold blanks. The two %ld are filled in by whoever
    // starts the debugger, with the process number and the event.
    EXPECT_EQ(Value(key, "Debugger"), "\"" + Program() + "\" -p %ld -e %ld");
    EXPECT_EQ(Value(key, "Precrashcatch"), "<missing>");
    // With no saved line there is nothing to put back: uninstalling fails and leaves the
    // registration as it is.
    EXPECT_EQ(RunCrashCatch("-u", Program(), ui), 1);
    EXPECT_EQ(Value(key, "Debugger"), "\"" + Program() + "\" -p %ld -e %ld");

    SetValue(key, "Debugger", "\"C:\\Tools\\Dr.exe\" -p %ld");
    EXPECT_EQ(RunCrashCatch("-i", Program(), ui), 0);
    // The displaced line is saved in lower case, and that is also the form uninstalling restores
    // below.
    EXPECT_EQ(Value(key, "Precrashcatch"), "\"c:\\tools\\dr.exe\" -p %ld");
    // Installing again over its own line leaves the saved one alone.
    SetValue(key, "Debugger", "\"/X/CRASHCATCH\" -p %ld -e %ld");
    // The line just set has another folder and is in capitals, so its own registration must be
    // recognised by the program's name, without regard to case.
    EXPECT_EQ(RunCrashCatch("-i", Program(), ui), 0);
    EXPECT_EQ(Value(key, "Precrashcatch"), "\"c:\\tools\\dr.exe\" -p %ld");
    // Uninstalling moves the saved line back and deletes the copy, so a second uninstall would
    // find nothing to restore.
    EXPECT_EQ(RunCrashCatch("-u", Program(), ui), 0);
    EXPECT_EQ(Value(key, "Debugger"), "\"c:\\tools\\dr.exe\" -p %ld");
    EXPECT_EQ(Value(key, "Precrashcatch"), "<missing>");
    RegCloseKey(key);
    EXPECT_EQ(ui.boxes.size(), 1u);  // the failed uninstall only
}

TEST(CrashCatchSettings, DefaultsAndOverrides) {
    const std::string root = hv::testing::Root().string();
    ReportSettings s;
    s.SetDefaults(Program());
    EXPECT_EQ(s.crashFolder, root + "/CrashLog/");
    EXPECT_EQ(s.dbgHelpFolder, root + "/Lib/");
    ASSERT_EQ(s.zipSpecs.size(), 3u);
    EXPECT_EQ(s.zipSpecs[0].mask, "logs/*.*");
    EXPECT_TRUE(s.zipSpecs[0].recursive);
    // "Release" is dropped as a build folder, and the parent of "/a/Server" is the base.
    EXPECT_EQ(BaseFolder("/a/Server/Release/crashcatch"), "/a");
    EXPECT_EQ(BaseFolder("/a/Server/CrashCatch/Debug/crashcatch"), "/a");

    // Mixes good values with ones just past a limit: level 5 where 4 is the highest, a count-down
    // of 3601 seconds where 3600 is. Of the masks, number 4 is blank before its comma and gives no
    // entry, so numbers 1, 3 and 20 remain.
    WriteIni(
        "[DEBUG]\nCrashLogDir=Dumps\nVersionInfoDir=/opt/v\nMiniDumpLevel=5\n"
        "CrashDlgTimeout=3601\nMakeZip=0\nShowCrashDialog=7\n"
        "ZipFilespec1=\"Server\\Log\\*.txt\", 1\nZipFilespec3=*.cfg,0\nZipFilespec20=*.dmp\n"
        "ZipFilespec4=  ,1\n");
    s.SetDefaults(Program());
    s.Read(Program());
    EXPECT_EQ(s.crashFolder, root + "/Dumps/");
    EXPECT_EQ(s.versionInfoFolder, "/opt/v/");
    EXPECT_EQ(s.miniDumpLevel, 3);
    EXPECT_EQ(s.crashDlgTimeout, 0);
    EXPECT_FALSE(s.makeZip);
    // Any number other than 0 switches an option on, 7 included.
    EXPECT_TRUE(s.showCrashDialog);
    ASSERT_EQ(s.zipSpecs.size(), 3u);
    EXPECT_EQ(s.zipSpecs[0].mask, "Server/Log/*.txt");
    EXPECT_TRUE(s.zipSpecs[0].recursive);
    EXPECT_EQ(s.zipSpecs[1].mask, "*.cfg");
    EXPECT_FALSE(s.zipSpecs[1].recursive);
    // Without a comma the whole value is the mask.
    EXPECT_EQ(s.zipSpecs[2].mask, "*.dmp");

    // A file that is no INI at all: every default stays, the masks are dropped.
    WriteIni(std::string("\x01\xff[DEBUG\nMiniDumpLevel\n=3\n[[x]]\nMakeTxtReport==\n", 40));
    // Needed because Read only overlays: without it the folders of the previous INI file would
    // still be set.
    s.SetDefaults(Program());
    s.Read(Program());
    EXPECT_EQ(s.crashFolder, root + "/CrashLog/");
    EXPECT_EQ(s.miniDumpLevel, 3);
    EXPECT_TRUE(s.makeTxtReport);
    // The file exists, so Read empties the list, and no key in it supplies a mask.
    EXPECT_TRUE(s.zipSpecs.empty());
}

TEST(CrashCatchReports, CrashedServerGivesDumpTextReportAndArchive) {
    hv::testing::StageRoot();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // Without the archive the dump and the text report stay in the crash folder as files of their
    // own, where readelf and gdb can open them.
    WriteIni("[DEBUG]\nMakeZip=0\nShowCrashDialog=0\nMiniDumpLevel=3\n");
    EXPECT_EQ(RunCrasher(), 255);

    const auto dumps = FilesIn(CrashLog(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(std::regex_match(dumps[0].filename().string(),
                                 std::regex("crashcatch_crasher_[0-9]{14}\\.dmp")));
    // NT_PRSTATUS notes carry the registers of the threads, and the NT_FILE note lists the mapped
    // files.
    const std::string notes = Shell("readelf -n " + dumps[0].string());
    EXPECT_NE(notes.find("NT_PRSTATUS"), std::string::npos) << notes;
    EXPECT_NE(notes.find("NT_FILE"), std::string::npos) << notes;

    // gdb finds the fault in the crashing thread, in the function that faulted.
    const std::string gdb =
        Shell("gdb -batch -nx -ex bt -ex 'info registers rip' " +
              (hv::testing::BuildDir() / "bin" / "crashcatch_crasher").string() + " " +
              dumps[0].string());
    EXPECT_NE(gdb.find("SIGSEGV"), std::string::npos) << gdb;
    EXPECT_NE(gdb.find("CrashNow"), std::string::npos) << gdb;
    std::smatch rip;
    // The address that gdb reads from the dump is the one the text report has to name, so the two
    // outputs check each other. The register name ties this test to x86-64.
    ASSERT_TRUE(std::regex_search(gdb, rip, std::regex("rip +(0x[0-9a-f]+)"))) << gdb;

    // The report shares the dump's name except for the extension. A copy is changed, since
    // replace_extension works in place.
    const fs::path txt = fs::path(dumps[0]).replace_extension(".txt");
    const std::string report = ReadAll(txt);
    const std::string exceptionSection =
        "\r\n\r\nEXCEPTION\r\n---------\r\nCode: EXCEPTION_ACCESS_VIOLATION\r\nAddress: " +
        rip[1].str() + "\r\n";
    // The section has to open the report. Its last line end matters too: without it a longer
    // address that merely begins with the same digits would pass.
    EXPECT_EQ(report.rfind(exceptionSection, 0), 0u) << report;
    for (const char* part : {"LOADED MODULES", "crashcatch_crasher\r\nBase address:\t\t\t0x",
                             "HARDWARE INFORMATION", "CPU count:\t\t\t\t",
                             "Total physical memory:\t", "OPERATING SYSTEM", "User name:\t\t\t\t"})
        EXPECT_NE(report.find(part), std::string::npos) << part;
}

// The default dump holds what a debugger needs to find the shared libraries and to unwind
// through them: a fault inside the C library shows as a named frame of it, its caller beyond.
TEST(CrashCatchReports, TheDefaultDumpUnwindsThroughSharedLibraries) {
    hv::testing::StageRoot();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // Sets no MiniDumpLevel, so the default level is the one tested.
    WriteIni("[DEBUG]\nMakeZip=0\nShowCrashDialog=0\n");
    // The argument selects the fault inside the C library, where the first test faults in the
    // crasher's own CrashNow.
    EXPECT_EQ(RunCrasher({"library"}), 255);
    const auto dumps = FilesIn(CrashLog(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    const std::string notes = Shell("readelf -n " + dumps[0].string());
    // A debugger starts from the auxiliary vector in NT_AUXV to find the dynamic linker and,
    // through it, the list of loaded libraries.
    for (const char* note : {"NT_FILE", "NT_AUXV", "NT_PRSTATUS"})
        EXPECT_NE(notes.find(note), std::string::npos) << note << "\n" << notes;
    const std::string gdb =
        Shell("gdb -batch -nx -ex bt -ex 'info sharedlibrary' " +
              (hv::testing::BuildDir() / "bin" / "crashcatch_crasher").string() + " " +
              dumps[0].string());
    EXPECT_EQ(gdb.find("No shared libraries loaded"), std::string::npos) << gdb;
    // The C library picks a memset variant to suit the processor, so the pattern leaves the middle
    // of the name open. gdb prints the address in front only for some frames, hence the optional
    // group.
    EXPECT_TRUE(std::regex_search(gdb, std::regex("#0 +(0x[0-9a-f]+ in )?__?[a-z_0-9]*memset")))
        << gdb;
    EXPECT_NE(gdb.find("CrashInLibrary"), std::string::npos) << gdb;
    EXPECT_NE(gdb.find(" main ("), std::string::npos) << gdb;
    // "Yes" means that gdb read the library's symbols, and the two addresses before it show that
    // it also knows where the library was mapped.
    for (const char* library : {"libc.so.6", "ld-linux", "libhv_platform.so"})
        EXPECT_TRUE(std::regex_search(
            gdb, std::regex("0x[0-9a-f]+ +0x[0-9a-f]+ +Yes.*" + std::string(library))))
            << library << "\n"
            << gdb;
}

// Without a settings file the archive takes what the installed suite keeps: its logs, the
// programs' settings and the servers' channel files.
TEST(CrashCatchReports, TheDefaultArchiveHoldsTheLogsSettingsAndChannelFilesOfTheRoot) {
    const fs::path root = hv::testing::Root();
    ASSERT_EQ(
        std::system(("bash " + (hv::testing::SourceDir() / "scripts" / "stage-root.sh").string() +
                     " " + hv::testing::BuildDir().string() + " " + root.string() + " >/dev/null")
                        .c_str()),
        0);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // An INI file, even an empty one, would clear the default masks this test is about.
    ASSERT_FALSE(fs::exists(root / "bin" / "crashcatch.INI"));
    std::ofstream(root / "logs" / "busgate.log") << "log";
    std::ofstream(root / "bin" / "Data" / "Channel1.cfg") << "channel";
    EXPECT_EQ(RunCrasher(), 255);

    const auto zips = FilesIn(CrashLog(), ".zip");
    ASSERT_EQ(zips.size(), 1u);
    const std::string list = Shell("unzip -Z1 " + zips[0].string());
    // unzip lists one name per line, so the added line end keeps a longer name from matching.
    // bin/bsk.ini is not written here; it comes from staging the root.
    for (const char* name : {"logs/busgate.log", "bin/Data/Channel1.cfg", "bin/bsk.ini"})
        EXPECT_NE(list.find(std::string(name) + "\n"), std::string::npos) << name << "\n" << list;
    // The device descriptions of the shared folder are installed files, not the suite's state.
    EXPECT_EQ(list.find("shared/"), std::string::npos) << list;
    EXPECT_EQ(Shell("unzip -p " + zips[0].string() + " bin/Data/Channel1.cfg"), "channel");
}

TEST(CrashCatchReports, ArchiveHoldsReportFilesAndMaskedFiles) {
    hv::testing::StageRoot();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    const fs::path root = hv::testing::Root();
    // The folder's own name fits the mask *.log. The recursive mask must then take the folder with
    // everything below it, including a.txt, which does not fit the mask itself.
    fs::create_directories(root / "logs.log" / "deep");
    std::ofstream(root / "logs.log" / "deep" / "a.txt") << "a";
    fs::create_directories(root / "Server" / "Data");
    std::ofstream(root / "Server" / "Data" / "x.cfg") << "x";
    std::ofstream(root / "Server" / "Data" / "y.cfg") << "y";
    std::ofstream(root / "top.log") << "t";
    // MakeZip is not named and keeps its default, so an archive is made. The second mask has no
    // flag and covers just the one folder.
    WriteIni(
        "[DEBUG]\nShowCrashDialog=0\nMiniDumpLevel=1\nZipFilespec1=*.log,1\n"
        "ZipFilespec2=Server/Data/*\n");
    EXPECT_EQ(RunCrasher(), 255);

    const auto zips = FilesIn(CrashLog(), ".zip");
    ASSERT_EQ(zips.size(), 1u);
    EXPECT_TRUE(std::regex_match(zips[0].filename().string(),
                                 std::regex("crashcatch_crasher_CrashLog_[0-9]{14}\\.zip")));
    EXPECT_TRUE(FilesIn(CrashLog(), ".dmp").empty());  // packed and deleted
    EXPECT_TRUE(FilesIn(CrashLog(), ".txt").empty());
    const std::string list = Shell("unzip -Z1 " + zips[0].string());
    for (const char* name : {"top.log", "logs.log/deep/", "logs.log/deep/a.txt", "Server/Data/",
                             "Server/Data/x.cfg", "Server/Data/y.cfg"})
        EXPECT_NE(list.find(std::string(name) + "\n"), std::string::npos) << name << "\n" << list;
    // The line end in front of the name shows that the report files lie at the top of the archive,
    // without a folder before them.
    EXPECT_TRUE(std::regex_search(list, std::regex("\ncrashcatch_crasher_[0-9]{14}\\.dmp\n")));
    EXPECT_TRUE(std::regex_search(list, std::regex("\ncrashcatch_crasher_[0-9]{14}\\.txt\n")));
    EXPECT_EQ(Shell("unzip -p " + zips[0].string() + " Server/Data/y.cfg"), "y");
    // A folder is listed once, dated as the folder is, not at the zip format's first day.
    std::size_t folders = 0;
    // The line end in the search text limits the count to the entry of the folder itself; the
    // files below it share only the beginning.
    for (std::size_t at = list.find("Server/Data/\n"); at != std::string::npos;
         at = list.find("Server/Data/\n", at + 1))
        ++folders;
    EXPECT_EQ(folders, 1u) << list;
    // 1980 is the first year a zip entry can hold, so it would show up if a folder were stored
    // without its date.
    const std::string dated = Shell("unzip -Z -T " + zips[0].string());
    EXPECT_EQ(dated.find(" 1980"), std::string::npos) << dated;
}

TEST(CrashCatchReports, DebuggerCatchesTheFaultOfAProcess) {
    hv::testing::StageRoot();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    WriteIni("[DEBUG]\nMakeZip=0\nShowCrashDialog=0\nMiniDumpLevel=1\n");
    // The event of this test: the child waits on the read end, and the reporter gets the number of
    // the write end after -e.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::signal(SIGSEGV, SIG_DFL);
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        // Faults once the debugger says it is attached; ends after kReporterBoundMs without.
        pollfd p{go[0], POLLIN, 0};
        // The exit codes tell the ways of not crashing apart: 3 when the wait failed or ran out, 4
        // when the write to the page without access went through.
        if (::poll(&p, 1, kReporterBoundMs) != 1) ::_exit(3);
        *static_cast<volatile int*>(
            ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1;
        ::_exit(4);
    }
    ::close(go[0]);
    // The reporter is a separate process, so the write end itself is passed along in the last
    // argument, besides its number on the command line.
    const int code = hv::testing::RunProgram(
        "crashcatch", {"-p", std::to_string(child), "-e", std::to_string(go[1])}, {go[1]});
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(code, 0);
    // The fault went on unhandled after the report.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Death by the signal, not an exit code, shows that the process met its own fault again once
    // the debugger was done.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto dumps = FilesIn(CrashLog(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    // The child is a fork of this test program, so gdb needs the test's executable to match the
    // dump.
    const std::string gdb = Shell("gdb -batch -nx -ex bt " +
                                  (hv::testing::BuildDir() / "tests" / "crashcatch_test").string() +
                                  " " + dumps[0].string());
    EXPECT_NE(gdb.find("SIGSEGV"), std::string::npos) << gdb;
    const std::string report = ReadAll(fs::path(dumps[0]).replace_extension(".txt"));
    EXPECT_NE(report.find("Code: EXCEPTION_ACCESS_VIOLATION\r\n"), std::string::npos) << report;
}

TEST(CrashCatchReports, DebugReportOfARunningProcess) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        // pause returns after a handled signal, hence the loop. The parent ends the child with
        // SIGKILL.
        for (;;) ::pause();
    }
    WriteIni("[DEBUG]\nMakeTxtReport=0\nMiniDumpLevel=1\n");
    RecordingUi ui;
    // Runs inside the test and not as a program of its own, so the box can be compared word for
    // word.
    const int code = RunCrashCatch(
        "-DebugReport -p " + std::to_string(child) + " -c \"line one\\nline two\"", Program(), ui);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Report File Created");
    // The crash dialog belongs to crashes; a debug report that was asked for ends with a message
    // box.
    EXPECT_EQ(ui.dialogs, 0);
    const auto zips = FilesIn(CrashLog(), ".zip");
    ASSERT_EQ(zips.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(zips[0].filename().string(), std::regex("DebugReport_[0-9]{14}\\.zip")));
    EXPECT_EQ(ui.boxes[0].text, "Debug Report archive has been stored as:\n\n" + zips[0].string() +
                                    "\n\nPlease deliver it to Veltrane for analysis.");
    const std::string list = Shell("unzip -Z1 " + zips[0].string());
    EXPECT_TRUE(std::regex_search(list, std::regex("crashcatch_test_[0-9]{14}\\.dmp\n"))) << list;
    // The summary is written even without text reports, with the comment on two lines.
    const std::string summary = zips[0].stem().string() + ".txt";
    // The summary bears the name of the archive with the extension .txt, which sets it apart from
    // the files named after the process.
    const std::string text = Shell("unzip -p " + zips[0].string() + " " + summary);
    EXPECT_EQ(
        text.rfind("\r\n\r\nUSER'S COMMENTS\r\n---------------\r\nline one\r\nline two\r\n", 0), 0u)
        << text;
}

// Run where nobody can answer a box (offscreen, no display): the report ends by itself and
// says on standard error where it lies.
TEST(CrashCatchReports, ADebugReportWithoutAUserEndsByItself) {
    hv::testing::StageRoot();
    WriteIni("[DEBUG]\nMakeTxtReport=0\nMiniDumpLevel=1\n");
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        for (;;) ::pause();
    }
    // Three ways of having no user: an offscreen platform without a display, no platform named at
    // all, and a display that cannot be reached together with a platform that shows no windows.
    for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen",
                            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                            "env DISPLAY=:99999 QT_QPA_PLATFORM=minimal"}) {
        SCOPED_TRACE(env);
        // The bound only ends a run that waits: the report takes a second or two.
        const std::string out =
            Shell("(" + std::string(env) + " timeout 60 " + Program() + " -DebugReport -p " +
                  std::to_string(child) + " 2>&1); echo \"exit $?\"");
        // timeout ends with 124 when it has to stop the program, so "exit 0" also proves that the
        // report finished by itself.
        EXPECT_NE(out.find("exit 0\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Report File Created: Debug Report archive has been stored as:"),
                  std::string::npos)
            << out;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// One idle child serves all the levels, so the dumps differ by the level and not by the process.
TEST(CrashCatchReports, DumpLevelChoosesTheMemory) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        // Heap that only the writable-memory levels take in.
        static std::vector<char> heap(8 << 20, 'h');
        for (;;) ::pause();
    }
    std::map<int, std::uintmax_t> sizes;
    for (int level : {0, 1, 3}) {
        SCOPED_TRACE(level);
        WriteIni("[DEBUG]\nMakeZip=0\nMiniDumpLevel=" + std::to_string(level) + "\n");
        // Clears the files of the level before, since the counts below expect those of this run
        // only.
        fs::remove_all(CrashLog());
        RecordingUi ui;
        ASSERT_EQ(RunCrashCatch("-DebugReport -p " + std::to_string(child), Program(), ui), 0);
        const auto dumps = FilesIn(CrashLog(), ".dmp");
        const auto reports = FilesIn(CrashLog(), ".txt");
        ASSERT_EQ(reports.size(), 2u);  // the process's short report and the summary
        // Level 0 writes no dump, and neither text file may then list the modules.
        if (level == 0) {
            EXPECT_TRUE(dumps.empty());
            for (const auto& r : reports)
                EXPECT_EQ(ReadAll(r).find("LOADED MODULES"), std::string::npos);
            continue;
        }
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_NE(Shell("readelf -l " + dumps[0].string()).find("LOAD"), std::string::npos);
        sizes[level] = fs::file_size(dumps[0]);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child's heap block is 8 << 20, or 8388608 bytes. Level 3 must exceed level 1 by more
    // than that, which holds only if the block is in the one dump and missing from the other.
    EXPECT_GT(sizes[3], sizes[1] + (8u << 20));
}
