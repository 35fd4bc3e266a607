// Every text that savedscope shows: menus, labels, questions, messages and the descriptions of the
// failures it reports.
#pragma once

namespace savedscope::texts {

// The page count stands between the two parts, and their inner spaces keep it apart from the
// words: with 12 it reads "About 12 pages will be printed. Do you want to continue?"
inline constexpr char kAboutPages1[] = "About ";
inline constexpr char kAboutPages2[] = " pages will be printed. Do you want to continue?";
inline constexpr char kPrinterCannotPrint[] = "the printer cannot print";
inline constexpr char kCompareFile[] = "Compare File: ";
inline constexpr char kPrinterCannotGoOn[] = "the printer cannot go on";
// Adjacent literals are joined with nothing between them, so the space before each closing quote
// has to stay; without the last one, a name put after the text would run into "with".
inline constexpr char kNoAssociation1[] =
    "No application is associated with Backup files (.bak). Do you wish to associate .bak files "
    "with ";
// Opens with the question mark that ends the first part's question, so it takes no leading space;
// the two newlines set the hint off as a paragraph of its own.
inline constexpr char kNoAssociation2[] =
    "?\n\n(You can also set up the association later, in the Tools menu.)";
inline constexpr char kBakFileDescription[] = "gdx Backup File";
// In Windows menus the ampersand is not shown but makes the next letter the access key: O, P and N
// for these three, which should stay distinct.
inline constexpr char kOpenVerb[] = "&Open";
inline constexpr char kPrintVerb[] = "&Print";
inline constexpr char kNewVerb[] = "&New";
inline constexpr char kAssociated[] = "Backup Files have been successfully associated with ";
inline constexpr char kNotAssociated[] = "An error occured when trying to associate .bak with ";
// This question is for a .bak that already belongs to an application, where kNoAssociation1 is for
// one that belongs to none. kAssociateAnyway2 brings its own space and the question mark.
inline constexpr char kAssociateAnyway1[] =
    ".bak is already associated with an application. Do you wish to associate Backup files (.bak) "
    "with ";
inline constexpr char kAssociateAnyway2[] = " anyway?";
inline constexpr char kAskAssociate[] = "Do you wish to associate Backup files (.bak) with ";
inline constexpr char kNoCfgPathKey[] =
    "The path to the cfg files could not be located in the registry. Operation aborted.";
// The commas around the gap belong to the two parts, so the path goes in bare. kNoCfgPathKey
// covers the other case, where the registry yields no path to name.
inline constexpr char kNoCfgPath1[] = "The path to the cfg files, ";
inline constexpr char kNoCfgPath2[] = ", could not be found. Operation aborted.";
inline constexpr char kNoBakPath[] = "Path to bak file not available (m_strCurrBakFile is Null)";
inline constexpr char kInvalidRow[] = "Invalid Row value";
inline constexpr char kAskDeviceName[] =
    "PLEASE CLOSE GDX BEFORE PROCEEDING!\n\nEnter the name you wish to give to this device in "
    "gdx:";
inline constexpr char kNumericName[] =
    "The name of the device can not be a strict numeric value. The name must include at least one "
    "alphabet character. Operation aborted.";
inline constexpr char kOverwriteCfg[] =
    "A cfg file with this name already exists in gdx. Do you want to overwrite the existing "
    "file?";
// The apostrophes that quote the device name are split over the two parts: 'Pump' needs only the
// bare name between them.
inline constexpr char kCfgCreated1[] = "Cfg file successfully created! A device named '";
inline constexpr char kCfgCreated2[] = "' now exists in the Device Explorer in gdx.";
inline constexpr char kCfgFailed[] = "Creating cfg file failed!";
inline constexpr char kInstallFirst[] =
    "You must install gdx version 1A9 or later before running this application.";
inline constexpr char kTypeMismatch[] = "Type mismatch";
inline constexpr char kNotDefined[] = "(Not defined)";
// Both headings end in a comma and a space because more text is meant to follow on the same line.
inline constexpr char kEnumHeading[] = "List, ";
inline constexpr char kBitfieldHeading[] = "Bit field, ";
inline constexpr char kBit[] = "Bit ";
inline constexpr char kNoBitSet[] = "(No Bit set)";
inline constexpr char kAboutTitle[] = " - About";
inline constexpr char kVersion[] = "Version: ";
inline constexpr char kBackupFilter[] = "Backup Files (*.bak)";
inline constexpr char kMenuFile[] = "File";
inline constexpr char kMenuOpen[] = "Open File...";
inline constexpr char kMenuOpenCompare[] = "Open Compare File...";
inline constexpr char kMenuPrint[] = "Print...";
inline constexpr char kMenuExit[] = "Exit";
inline constexpr char kMenuView[] = "View";
inline constexpr char kMenuShowAll[] = "Show all rows";
inline constexpr char kMenuShowDiffDefault[] = "Show rows where Value <> Default Value";
inline constexpr char kMenuShowDiffCompare[] = "Show rows where Value <> Compare Value";
inline constexpr char kMenuTools[] = "Tools";
inline constexpr char kMenuExportCfg[] = "Export to gdx as cfg file...";
inline constexpr char kMenuAssociate[] = "Associate .bak";
inline constexpr char kMenuHelp[] = "Help";
inline constexpr char kMenuAbout[] = "About";
inline constexpr char kClose[] = "Close";
inline constexpr char kFilename[] = "Filename: ";
inline constexpr char kNoFile[] = "File does not exist!";
// Holds only the closing parenthesis; the opening one and the count have to come before it, as in
// "(3 rows hidden)".
inline constexpr char kRowsHidden[] = " rows hidden)";
inline constexpr char kColRegNo[] = "Reg No";
inline constexpr char kColIdentifier[] = "Identifier";
inline constexpr char kColValue[] = "Value";
inline constexpr char kColUnit[] = "Unit";
inline constexpr char kColDefault[] = "Default";
inline constexpr char kColMin[] = "Min";
inline constexpr char kColMax[] = "Max";
inline constexpr char kColDatatype[] = "Datatype";
inline constexpr char kColCompareValue[] = "Compare Value";

// The Datatype column shows a register's data type by these names; the cell keeps the file's
// type, which the values' formats, the tooltips and the export go by.
struct DataTypeName {
    const char* type;  // as the file has it, compared without regard to case
    const char* name;
};
// Several types share a name, so a name cannot be turned back into a type: "Integer 16" stands for
// both WORD and N/A. INT is the signed 16-bit type here and LINT the signed 32-bit one. The
// compiler counts the rows, so a new type needs only a new row; with the case-blind comparison,
// two rows that differ only in case would name the same type.
inline constexpr DataTypeName kDataTypeNames[] = {
    {"FLOAT", "Decimal"},       {"DOUBLE", "Decimal"},
    {"QBX2_FLOAT", "Decimal"},  {"WORD", "Integer 16"},
    {"N/A", "Integer 16"},      {"SWORD", "Signed 16"},
    {"INT", "Signed 16"},       {"DWORD", "Integer 32"},
    {"QBX_DINT", "Integer 32"}, {"QBX2_DWORD", "Integer 32"},
    {"LINT", "Signed 32"},      {"QBX2_LINT", "Signed 32"},
    {"ENUM", "List"},           {"SENUM", "List"},
    {"BITFIELD", "Bit field"},  {"BT", "Bit field"},
    {"SBT", "Bit field"},       {"PCKSTR6", "Text (6)"},
    {"PCKSTR12", "Text (12)"},  {"PCKSTR24", "Text (24)"},
    {"STR16", "Text (16)"},     {"STR32", "Text (32)"},
    {"HARTDATE", "Date"},
};
// Shared start of the file failures. It leaves an apostrophe open, and the texts meant to follow
// the file name begin with the one that closes it, as kCannotOpen and kCannotWrite do.
inline constexpr char kTheFile[] = "The file '";
inline constexpr char kCannotOpen[] = "' cannot be opened: ";
// Takes the limit as a plain number in MiB, with kMiBNotRead after it: for a limit of 16, "The
// file 'a.bak' is larger than 16 MiB and is not read".
inline constexpr char kLargerThan[] = "' is larger than ";
inline constexpr char kMiBNotRead[] = " MiB and is not read";
inline constexpr char kCannotRead[] = "' cannot be read: ";
inline constexpr char kNotSectioned[] =
    "' is not a sectioned text file: a line stands before the first section header";
// Ends inside an open parenthesis after "0x": the code has to follow in hexadecimal digits, then a
// closing parenthesis.
inline constexpr char kNotReadable[] = "' cannot be read as a sectioned text file (0x";
// For a value that does not parse as a number at all, such as "abc"; the kBitsTooLarge pair is for
// one that does but needs more than 32 bits, such as 4294967296.
inline constexpr char kBitsNoNumber1[] = "Type mismatch: the bit-field value '";
inline constexpr char kBitsNoNumber2[] = "' is no number";
inline constexpr char kBitsTooLarge1[] = "Overflow: the bit-field value '";
inline constexpr char kBitsTooLarge2[] = "' is not a 32-bit number";
inline constexpr char kDeviceType[] = "Device Type";
inline constexpr char kApplSwVersion[] = "Appl Sw Version";
inline constexpr char kDeviceName[] = "Device Name";
inline constexpr char kUnitId[] = "Unit ID";
inline constexpr char kKelt[] = "Kelt";
inline constexpr char kBrask[] = "Brask";
// Begins two different messages: with kHasSection, the section's name and kNotABackupSection it
// reports one foreign section, with kNotABackup a file that has none of the known ones.
inline constexpr char kTheBackup[] = "The backup '";
inline constexpr char kHasSection[] = "' has a section '";
inline constexpr char kNotABackupSection[] = "' that a backup does not have";
// Spells out the four section names, so it has to change along with the set of sections that makes
// a file a backup.
inline constexpr char kNotABackup[] =
    "' is not a backup: it has no [INFO], [HREG], [IREG] or [ATC] section";
// The longest chain: register, kIn, file, kHas, the count found, kFieldsWhere, the count needed,
// kAreNeeded. It reads "The description of the register 'R1' in 'a.txt' has 3 fields where 5 are
// needed".
inline constexpr char kRegisterDescription[] = "The description of the register '";
inline constexpr char kIn[] = "' in '";
inline constexpr char kHas[] = "' has ";
inline constexpr char kFieldsWhere[] = " fields where ";
inline constexpr char kAreNeeded[] = " are needed";
inline constexpr char kBadFileName[] = "Bad file name: '";
// The escapes show as "/" or "\": the last backslash is doubled in the source and single on the
// screen.
inline constexpr char kNoSlashes[] = "' may not hold \"/\" or \"\\\"";
inline constexpr char kCannotWrite[] = "' cannot be written: ";
inline constexpr char kDeviceTypeLine[] = "The device type line '";
inline constexpr char kNoEquals[] = "' holds no \"=\"";
// The same characters also stand as a type in kDataTypeNames; the two are separate, and changing
// this text leaves that row as it is.
inline constexpr char kNotAvailable[] = "N/A";

}  // namespace savedscope::texts
