// Every text that crashcatch shows: its boxes, its crash dialog and the headings of its text
// report. "%s" marks a value filled in where the text is used; the texts a box begins with are
// followed by the cause and what to do.
#pragma once

namespace hv::crashcatch::texts {

// A complete question without a placeholder; it can be shown as it stands.
inline constexpr char kAskInstall[] =
    "Do you want to install crashcatch, a Veltrane Crash Reporter as the system JIT debugger?";
// The line break at the end lets a cause such as kNoDebuggerKey begin on its own line below.
inline constexpr char kNoRegister[] = "Could not register as a JIT debugger.\n";
inline constexpr char kNoUninstall[] = "Could not uninstall.\n";
inline constexpr char kNoDebuggerKey[] =
    "The system's debugger settings (AeDebug) are missing or may not be changed by this user. "
    "Run crashcatch again as a user who may change the system's settings.";
// The error is filled in as text (%s), so a numeric code has to be turned into a string first.
inline constexpr char kDebuggerNotWritten[] =
    "The debugger setting could not be written (error %s). Run crashcatch again as a user who "
    "may change the system's settings.";
inline constexpr char kNothingToRestore[] =
    "No debugger setting from before crashcatch was installed was found to put back, or it "
    "could not be written. Uninstall only after crashcatch -i, as a user who may change the "
    "system's settings.";
// The process number is a %s here too: the argument must be a C string, not an integer. The
// closing line break makes room for kNoAttachWhy.
inline constexpr char kNoAttach[] = "Could not attach to process %s\n";
inline constexpr char kNoAttachWhy[] =
    "The process has ended, or this user may not trace it. Check the process number, and run "
    "crashcatch as the same user as the process.";
// %X takes an unsigned int and prints capital hex digits without padding: 5 gives "error=0x5".
inline constexpr char kDumpFailed[] = "MiniDumpWriteDump failed, error=0x%X";
// Two values, in this order: the dump's path, then the reason. Swapping them still compiles and
// gives a misleading sentence. The leading blank line sets it apart from kDumpFailed when the two
// are joined.
inline constexpr char kDumpFailedWhy[] =
    "\n\nThe dump file %s could not be written: %s. Make room on the disk or choose another "
    "crash log folder (CrashLogDir), then report again.";
// The start of a sentence that the next texts complete. With process 12, kProcessGone and
// kCheckProcess it reads "No debug report was made: process 12 does not exist (it may have ended
// already). Check the process number and try again."
inline constexpr char kNoDebugReport[] = "No debug report was made: process %s";
// The leading space separates it from the process number; kProcessUnreadable and kCheckProcess
// begin with one for the same reason.
inline constexpr char kProcessGone[] = " does not exist (it may have ended already).";
inline constexpr char kProcessUnreadable[] =
    " could not be read (crashcatch may lack the right to read it; run it as the same user as "
    "the process).";
inline constexpr char kCheckProcess[] = " Check the process number and try again.";
// %s is the archive's path, set between blank lines; kFilesStored has the same shape but takes a
// folder.
inline constexpr char kArchiveStored[] =
    "Debug Report archive has been stored as:\n\n%s\n\nPlease deliver it to Veltrane for analysis.";
inline constexpr char kArchiveTitle[] = "Report File Created";
inline constexpr char kFilesStored[] =
    "Debug Report files have been stored in folder:\n\n%s\n\nPlease deliver them to Veltrane for "
    "analysis.";
inline constexpr char kFilesTitle[] = "Report Files Created";

// The command line's help.
inline constexpr char kUsage[] =
    "Invalid Command line:\n\"%s\"\n\n"
    "To install as JIT debugger:\n"
    "crashcatch -i\n\n"
    "To uninstall:\n"
    "crashcatch -u\n\n"
    "Call as JIT system debugger:\n"
    "crashcatch -p <pid> -e <eventhandle>\n\n"
    "Call from a crashed application:\n"
    "crashcatch -p <pid> -PanicInfo <address>\n\n"
    "Call from administrator to create a debug report archive (minidumps for several "
    "processes):\n"
    "crashcatch -DebugReport -p <pid1> -p <pid2> ... -p <pidN> -c \"<comment>\"\n\n";

// The crash dialog.
inline constexpr char kClose[] = "Close";
// %1 is a placeholder in the style of QString::arg, not of printf. With 2 it gives "Closing in 2
// s", the text the dialog test compares letter by letter.
inline constexpr char kClosingIn[] = "Closing in %1 s";
// %1 is the failed program's name, "loopgate" in the dialog test, and not the whole window title.
inline constexpr char kDialogHeading[] =
    "%1 has encountered a problem and needs to close. We are sorry for the inconvenience.";
// The body ends with a line break because the path of the archive or the dump is appended to it.
// The dialog test finds the path by searching for "saved as:", so a change of that ending must be
// made there as well.
inline constexpr char kDialogBody[] =
    "If you were in the middle of something, the information you were working on might be "
    "lost.\n\nTo help us diagnose the cause of this error and improve this software, an error "
    "report has been created. Please send the report to us along with a description of what "
    "you were doing when the error occurred.\n\nWe will treat the report as confidential and "
    "anonymous. Thank you.\n\nError report has been saved as:\n";

// The text report's headings.
inline constexpr char kUserComments[] = "User's comments";
inline constexpr char kException[] = "Exception";
inline constexpr char kLoadedModules[] = "Loaded modules";
inline constexpr char kHardware[] = "Hardware information";
inline constexpr char kOperatingSystem[] = "Operating system";
inline constexpr char kFileVersions[] = "File version information";

// The text report's lines: a label, tabs up to the value's column, and the value's format.
inline constexpr char kReportName[] = "Name:\t\t\t\t\t";
// The tabs are counted for a tab width of 4, which puts the values at column 24: this label has 13
// characters, and three tabs lead to 16, 20 and 24. A label whose length changes may need another
// number of tabs. %08llx needs an unsigned long long and pads to eight digits, so 0x400000 prints
// as 0x00400000.
inline constexpr char kReportBaseAddress[] = "Base address:\t\t\t0x%08llx";
// %lu needs an unsigned long, while kReportFileSizeBytes, with the same label, takes an unsigned
// long long and adds the unit.
inline constexpr char kReportFileSize[] = "File size:\t\t\t\t%lu";
inline constexpr char kReportModificationTime[] = "Modification time:\t\t";
inline constexpr char kReportFileVersion[] = "File version:\t\t\t";
inline constexpr char kReportProductVersion[] = "Product version:\t\t";
inline constexpr char kReportCpuIntel[] = "CPU architecture:\t\tPROCESSOR_ARCHITECTURE_INTEL";
// This and the next three are bare values without label or tabs; kReportCpuLevel supplies both.
inline constexpr char kReportIntel30386[] = "Intel 30386";
inline constexpr char kReportIntel80486[] = "Intel 80486";
inline constexpr char kReportIntelPentium[] = "Intel Pentium";
inline constexpr char kReportIntelPentiumProOr[] = "Intel Pentium Pro or Pentium II";
inline constexpr char kReportCpuLevel[] = "CPU level:\t\t\t\t";
// A value for a level without a name, so 15 gives "Unknown, (15)"; %d takes an int.
inline constexpr char kReportCpuLevelOther[] = "Unknown, (%d)";
inline constexpr char kReportCpuArm[] = "CPU architecture:\t\tPROCESSOR_ARCHITECTURE_ARM";
inline constexpr char kReportCpuLevelUnknown[] = "CPU level:\t\t\t\tUnknown";
inline constexpr char kReportCpuUnknown[] = "CPU architecture:\t\tUnknown";
inline constexpr char kReportCpuCount[] = "CPU count:\t\t\t\t%ld";
inline constexpr char kReportFixedDisk[] = "Fixed disk:\t\t\t\t";
inline constexpr char kReportTotalSpaceBytes[] = "Total space:\t\t\t%llu bytes";
inline constexpr char kReportFreeSpaceBytes[] = "Free space:\t\t\t\t%llu bytes";
// The doubled percent sign prints as one: 37 gives "37 %". The text must therefore pass through a
// printf-like call even though it looks almost finished.
inline constexpr char kReportUsedMemory[] = "Used memory:\t\t\t%llu %%";
inline constexpr char kReportTotalPhysicalMemoryBytes[] = "Total physical memory:\t%llu bytes";
inline constexpr char kReportFreePhysicalMemoryBytes[] = "Free physical memory:\t%llu bytes";
inline constexpr char kReportPagingFileSizeBytes[] = "Paging file size:\t\t%llu bytes";
inline constexpr char kReportPagingFileFreeSpace[] = "Paging file free space:\t%llu bytes";
inline constexpr char kReportTotalVirtualMemoryBytes[] = "Total virtual memory:\t%llu bytes";
inline constexpr char kReportFreeVirtualMemoryBytes[] = "Free virtual memory:\t%llu bytes";
inline constexpr char kReportType[] = "Type:\t\t\t\t\t";
// Three ints joined by dots: 10, 0 and 19045 give "10.0.19045".
inline constexpr char kReportVersion[] = "Version:\t\t\t\t%i.%i.%i";
// The value is part of the text and nothing is filled in; kReportProductSuite is fixed in the same
// way.
inline constexpr char kReportServicePackVersion[] = "Service pack version:\t0.0";
inline constexpr char kReportServicePack[] = "Service pack:\t\t\t";
inline constexpr char kReportProductTypeUnknown[] = "Product type:\t\t\tUnknown";
inline constexpr char kReportProductSuite[] = "Product suite:\t\t\t0x0000";
inline constexpr char kReportComputerName[] = "Computer name:\t\t\t";
inline constexpr char kReportUserName[] = "User name:\t\t\t\t";
inline constexpr char kReportScanningFilesIn[] = "Scanning files in ";
inline constexpr char kReportFileSizeBytes[] = "File size:\t\t\t\t%llu bytes";
inline constexpr char kReportCreationTime[] = "Creation time:\t\t\t";
inline constexpr char kReportAccessTime[] = "Access time:\t\t\t";
inline constexpr char kReportProductName[] = "Product name:\t\t\t";
inline constexpr char kReportCompanyName[] = "Company name:\t\t\t";
inline constexpr char kReportOriginalFileName[] = "Original file name:\t\t";
inline constexpr char kReportInternalName[] = "Internal name:\t\t\t";
inline constexpr char kReportComments[] = "Comments:\t\t\t\t";
inline constexpr char kReportCode[] = "Code: ";
// The # flag writes the 0x itself for a value other than zero, so no prefix may be added: 0x7f10
// prints as "0x7f10", and zero as plain "0".
inline constexpr char kReportAddress[] = "Address: %#llx";

}  // namespace hv::crashcatch::texts
