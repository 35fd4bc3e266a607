// Every text that curvescope shows: menus, captions, legends, questions, messages, the printed page
// and the extracted files' headings.
#pragma once

namespace curvescope::texts {

// The trailing blank belongs to this text and the five after it, so they can be joined without a
// separator: kDebug followed by kPatched reads "Debug Patched ".
inline constexpr char kDebug[] = "Debug ";
inline constexpr char kPreRel[] = "PreRel ";
inline constexpr char kPatched[] = "Patched ";
inline constexpr char kPrivate[] = "Private ";
inline constexpr char kInfo[] = "Info ";
inline constexpr char kSpecial[] = "Special ";
inline constexpr char kDOSWin16[] = "DOS-Win16";
inline constexpr char kDOSWin32[] = "DOS-Win32";
inline constexpr char kOS216PM16[] = "OS/2-16 PM-16";
inline constexpr char kOS216PM32[] = "OS/2-16 PM-32";
inline constexpr char kNTWin32[] = "NT-Win32";
inline constexpr char kUnknown[] = "Unknown";
// The leading blank and the brackets let this text and the driver kinds below follow another word
// directly: "DLL" and kSoundDrv give "DLL (Sound drv)". kUnknown above is the same word for
// standing alone.
inline constexpr char kUnknown2[] = " (Unknown)";
inline constexpr char kPrinterDrv[] = " (Printer drv)";
inline constexpr char kKeyboardDrv[] = " (Keyboard drv)";
inline constexpr char kLanguageDrv[] = " (Language drv)";
inline constexpr char kDisplayDrv[] = " (Display drv)";
inline constexpr char kMouseDrv[] = " (Mouse drv)";
inline constexpr char kNetworkDrv[] = " (Network drv)";
inline constexpr char kSystemDrv[] = " (System drv)";
inline constexpr char kInstallable[] = " (Installable)";
inline constexpr char kSoundDrv[] = " (Sound drv)";
inline constexpr char kCommDrv[] = " (Comm drv)";
inline constexpr char kApp[] = "App";
inline constexpr char kDLL[] = "DLL";
inline constexpr char kFont[] = "Font";
inline constexpr char kVxD[] = "VxD";
inline constexpr char kLib[] = "Lib";
// Carries its own leading blank, while the three larger units have none: 512 reads "512 bytes",
// but 12 reads "12KB".
inline constexpr char kBytes[] = " bytes";
inline constexpr char kKB[] = "KB";
inline constexpr char kMB[] = "MB";
inline constexpr char kGB[] = "GB";
// Closes a bracket that this text does not open, so whatever is put in front of it has to supply
// the opening one. The same holds for kFrames.
inline constexpr char kBytes2[] = " bytes)";
inline constexpr char kAbout[] = " - About";
inline constexpr char kVersion[] = "Version: ";
// Up to kBeamAboveSurface these short names run in the order of the numbered descriptions 1 to 8
// further down. After that the orders part: kOther comes next here but has number 12 there, behind
// Interface 9, Reference 10 and Probe End 11. A place in this list is therefore not a type number.
inline constexpr char kIrrelevant[] = "Irrelevant";
inline constexpr char kSurface[] = "Surface";
inline constexpr char kRegistered[] = "Registered";
inline constexpr char kDoubleBounce[] = "Double Bounce";
inline constexpr char k2ndSurface[] = "2nd Surface";
inline constexpr char kTankBottom[] = "Tank Bottom";
inline constexpr char kBeamBelowSurface[] = "Beam below surface";
inline constexpr char kBeamAboveSurface[] = "Beam above surface";
inline constexpr char kOther[] = "Other";
inline constexpr char kInterface[] = "Interface";
inline constexpr char kReference[] = "Reference";
inline constexpr char kProbeEnd[] = "Probe End";
inline constexpr char kReferenceReflector[] = "Reference Reflector";
inline constexpr char kFile[] = "File";
inline constexpr char kOpen[] = "Open...";
inline constexpr char kPrint[] = "Print...";
inline constexpr char kExtractToFile[] = "Extract to file...";
inline constexpr char kExit[] = "Exit";
inline constexpr char kTools[] = "Tools";
inline constexpr char kPlay[] = "Play";
inline constexpr char kStop[] = "Stop";
inline constexpr char kSettings[] = "Settings...";
inline constexpr char kAssociateDat[] = "Associate .dat...";
inline constexpr char kHelp[] = "Help";
// The bare word; kAbout, with its leading dash, is the form that can follow a title.
inline constexpr char kMenuAbout[] = "About";
inline constexpr char kOpenPlot[] = "Open plot...";
inline constexpr char kSmartFastForwardDisabled[] = "Smart Fast Forward disabled";
inline constexpr char kClose[] = "Close";
inline constexpr char kLegend[] = "Legend";
inline constexpr char kEchoCurve[] = "Echo Curve";
inline constexpr char kEchoPeaks[] = "Echo Peaks";
inline constexpr char kMeasurementOutput[] = "Measurement Output";
inline constexpr char kAmplitudeThreshold[] = "Amplitude Threshold";
inline constexpr char kThresholdCurve[] = "Threshold Curve";
inline constexpr char kInterfaceThreshold[] = "Interface Threshold";
inline constexpr char kReferenceThreshold[] = "Reference Threshold";
inline constexpr char kFalseEchoAreas[] = "False Echo Areas";
inline constexpr char kHoldOffDistance[] = "Hold-off Distance";
inline constexpr char kZeroReference[] = "Zero Reference";
inline constexpr char kEchoPeakTable[] = "Echo Peak Table";
inline constexpr char kEchoPeakTrail[] = "Echo Peak Trail";
inline constexpr char kEchoPeakLabels[] = "Echo Peak Labels";
inline constexpr char kPreviousEchoCurveS[] = "Previous Echo Curve(s)";
inline constexpr char kLevel[] = "Level";
inline constexpr char kDistance[] = "Distance";
inline constexpr char kAmplitude[] = "Amplitude";
// Ends with the opening quotation mark, and the next text begins with the closing one, so the file
// name goes between them with no quotes or blanks of its own.
inline constexpr char kTheEchoDataFile[] = "The echo data file \"";
inline constexpr char kWasNotFoundCheckIts[] =
    "\" was not found. Check its name and folder, or open a file with Open Plot.";
// Four pieces of one sentence with three values between them. kOf opens a single quote that kIn
// closes: "The Snapshot/Movie X of 'Y' in Z cannot be read: the file is damaged or incomplete."
inline constexpr char kTheSnapshotMovie[] = "The Snapshot/Movie ";
inline constexpr char kOf[] = " of '";
inline constexpr char kIn[] = "' in ";
inline constexpr char kCannotBeReadTheFile[] =
    " cannot be read: the file is damaged or incomplete.";
// The frame number 1 is fixed in the text, so it suits the first frame alone, with the total to
// follow. kFrame leaves the number open.
inline constexpr char kFrame1[] = "Frame 1 / ";
inline constexpr char kSnapshot[] = "Snapshot ";
inline constexpr char kFrame[] = "Frame ";
// Ends in a colon and a blank, and the reason after it starts in lower case to continue the
// sentence. After kFrame and 7 it reads "Frame 7 of the Snapshot/Movie cannot be read: the file is
// damaged or incomplete."
inline constexpr char kOfTheSnapshotMovieCannot[] = " of the Snapshot/Movie cannot be read: ";
inline constexpr char kTheFileIsDamagedOr[] = "the file is damaged or incomplete.";
// One plain string, as is kPlotFilesDat. A Win32 file dialog filter takes pairs of label and
// pattern, each ended by a null, so this can serve as the label but not as a whole filter.
inline constexpr char kTextFilesTxt[] = "Text Files (*.txt)";
// Quotes the endings of the extracted files, so a change to those endings has to be made here too.
inline constexpr char kFilesEPTxtECTxt[] =
    "Files (..._EP.txt, ..._EC.txt) already exists! Do you want to overwrite the existing files?";
// Adjacent literals are joined with nothing between them. The blank after "may" keeps the words
// apart across the break, and the other split texts depend on the same.
inline constexpr char kAllDataForThisSnapshot[] =
    "All data for this Snapshot/Movie will now be extracted and saved to file. This operation may "
    "take several minutes to complete. Do you want to continue?";
inline constexpr char kExtractFileNotOpened[] =
    "An error occured when trying to open the file. Operation aborted.";
inline constexpr char kSmartFastForwardEnabled[] = "Smart Fast Forward enabled";
inline constexpr char kTheDataHasBeenSuccessfully[] =
    "The data has been successfully extracted and saved to file.";
// Starts in lower case and has no full stop, because it is worded as a reason inside a longer
// message.
inline constexpr char kThePrinterCannotPrint[] = "the printer cannot print";
inline constexpr char kFile2[] = "File: ";
inline constexpr char kPrintedWithVeltraneCurvescopeVersion[] =
    "Printed with Veltrane curvescope version ";
// Stops before a name, and kAnAssociationCanAlsoBe supplies the question mark after it.
// kDoYouWishToAssociate stops at the same point and needs a question mark after the name as well.
inline constexpr char kNoApplicationIsAssociatedWith[] =
    "No application is associated with Spectrum Plot files (.dat). Do you wish to associate .dat "
    "files with ";
inline constexpr char kAnAssociationCanAlsoBe[] =
    "?\r\n\r\n(You can also set up the association later, in the Tools menu.)";
inline constexpr char kDoYouWishToAssociate[] =
    "Do you wish to associate Spectrum Plot files (.dat) with ";
inline constexpr char kMm[] = "mm";
// The unit for inches. kIn is a piece of a sentence with a quotation mark in it, so the two cannot
// be exchanged.
inline constexpr char kIn2[] = "in";
inline constexpr char kFt[] = "ft";
inline constexpr char kOverflow[] = "Overflow";
inline constexpr char kSurfaceMeasurement[] = "Surface Measurement";
inline constexpr char kInterfaceMeasurement[] = "Interface Measurement";
// Has a leading blank, unlike the length units above: 350 reads "350 mV", while 350 and kMm
// without a separator read "350mm".
inline constexpr char kMV[] = " mV";
inline constexpr char kChooseFile[] = "Choose File:";
inline constexpr char kChooseSnapshotMovie[] = "Choose Snapshot/Movie:";
inline constexpr char kBrowse[] = "Browse...";
inline constexpr char kOK[] = "OK";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kOpenSnapshotMovie[] = " - Open Snapshot/Movie";
inline constexpr char kPlotFilesDat[] = "Plot Files (*.dat)";
inline constexpr char kPermissionDeniedWhenTryingTo[] =
    "Permission denied when trying to access file. Please check if file is Read Only.";
// With kCannotBeRead this makes a whole sentence, with a capital and a full stop. kTheFile2 and
// kCannotBeCreated are the lower-case pair without a stop, for use inside another message.
inline constexpr char kTheFile[] = "The file ";
inline constexpr char kCannotBeRead[] = " cannot be read.";
inline constexpr char kFailedToConvertTheDat[] =
    "Failed to convert the .dat file to the new format!";
inline constexpr char kFrames[] = " frames)";
inline constexpr char kNumberOfPreviousEchoCurves[] = "Number of previous Echo Curves:";
inline constexpr char kPcs[] = "pcs";
// The value is a time in milliseconds, so a smaller number plays faster. That is why
// kMaximumUpdateRateForFrames names 3ms as a maximum rate: about 333 frames a second.
inline constexpr char kUpdateRateBetweenEachFrame[] = "Update Rate between each frame:";
inline constexpr char kMs[] = "ms";
inline constexpr char kEchoPeakTrailLength[] = "Echo Peak Trail Length:";
inline constexpr char kEngineeringUnit[] = "Engineering Unit";
inline constexpr char kMeter[] = "Meter";
inline constexpr char kMillimeter[] = "Millimeter";
inline constexpr char kInch[] = "Inch";
inline constexpr char kFeet[] = "Feet";
inline constexpr char kShowExtendedEchoCurveWhen[] = "Show extended echo curve (when available)";
inline constexpr char kApply[] = "Apply";
inline constexpr char kSettings2[] = " - Settings";
inline constexpr char kPleaseEnterNumericValues[] = "Please enter numeric values!";
// The limits in this text and in the two messages below are plain words, not tied to a constant,
// so a changed limit has to be changed here by hand.
inline constexpr char kNumberOfPreviousEchoCurves2[] =
    "Number of previous Echo Curves must be between 1 and 20.";
inline constexpr char kMaximumUpdateRateForFrames[] = "Maximum update rate for frames is 3ms.";
inline constexpr char kNumberOfEchoPeakTrail[] =
    "Number of Echo Peak trail points must be between 1 and 1 000.";
inline constexpr char kTheFile2[] = "the file ";
inline constexpr char kCannotBeCreated[] = " cannot be created";
// The tab at the end puts the value into the next column of the extracted file. This holds for
// each heading down to kTankBottomM.
inline constexpr char kDatFile[] = "Dat file:\t";
inline constexpr char kDeviceName[] = "Device Name:\t";
inline constexpr char kDeviceInfo[] = "Device Info:\t";
inline constexpr char kDescription[] = "Description:\t";
inline constexpr char kHoldOffM[] = "Hold Off [m]:\t";
inline constexpr char kZeroRefM[] = "Zero Ref [m]:\t";
inline constexpr char kTankBottomM[] = "Tank Bottom [m]:\t";
inline constexpr char kEchoCurveData[] = "Echo Curve Data";
// Tabs divide this into six columns. Rows written under it must keep the same order and the units
// in brackets: metres for the distances, millivolts for the amplitudes.
inline constexpr char kEchoCurveColumns[] =
    "Frame\tYYYY-MM-DD hh:mm:ss\tZeroDist [m]\tBinToDist [m]\tPts\tAmplitude Values [mV]";
inline constexpr char kEchoPeakTypeDescription[] = "Echo Peak Type description:";
// The number is part of the text and explains the Type column of kEchoPeakColumns. Renumbering a
// line would change the meaning of files already extracted.
inline constexpr char k0UnknownEcho[] = "0. Unknown Echo";
inline constexpr char k1IrrelevantEcho[] = "1. Irrelevant Echo";
inline constexpr char k2SurfaceEcho[] = "2. Surface Echo";
inline constexpr char k3RegisteredFalseEcho[] = "3. Registered False Echo";
inline constexpr char k4DoubleBounceEcho[] = "4. Double Bounce Echo";
inline constexpr char k5SecondSurfaceEcho[] = "5. Second Surface Echo";
inline constexpr char k6TankBottomEcho[] = "6. Tank Bottom Echo";
inline constexpr char k7BeamBelowSurface[] = "7. Beam below surface";
inline constexpr char k8BeamAboveSurface[] = "8. Beam above surface";
inline constexpr char k9InterfaceEcho[] = "9. Interface Echo";
inline constexpr char k10ReferenceEcho[] = "10. Reference Echo";
inline constexpr char k11ProbeEndEcho[] = "11. Probe End Echo";
inline constexpr char k12OtherEcho[] = "12. Other Echo";
// The number is minus one; the constant's name loses the sign. Number 1 is k1IrrelevantEcho.
inline constexpr char k1NoEchoEmpty[] = "-1. No echo. Empty";
inline constexpr char kEchoPeakData[] = "Echo Peak Data";
inline constexpr char kEchoPeakColumns[] =
    "Frame\tYYYY-MM-DD hh:mm:ss\tNumPeaks\tType\tDist [m]\tAmpl [mV]";
inline constexpr char kExtractionInterrupted[] = "Extraction interrupted!";
inline constexpr char kBuild[] = " build ";
inline constexpr char kVeltraneSpectrumPlotFile[] = "Veltrane Spectrum Plot File";
// In Windows menu texts the ampersand marks the letter that follows it as the access key. The
// texts kOpen and kPrint have no such mark.
inline constexpr char kOpenVerb[] = "&Open";
inline constexpr char kPrintVerb[] = "&Print";
inline constexpr char kNewVerb[] = "&New";
inline constexpr char kSpectrumPlotFilesHaveBeen[] =
    "Spectrum Plot Files have been successfully associated with ";
inline constexpr char kNotAssociated[] = "An error occured when trying to associate .dat with ";
// Line ends are a bare line feed here, while kAnAssociationCanAlsoBe uses CR LF.
inline constexpr char kUsage[] =
    "Usage: curvescope [ECHO-DATA-FILE]\nShows, plays, prints and extracts the echo curves "
    "recorded in an echo data file\n(.dat). Without a file, open one with Open Plot.\n";
// The version number goes between this text and the next, which brings its own leading blank.
inline constexpr char kPleaseInstallVeltraneQuorvelVersion[] =
    "Please install gdx version ";
inline constexpr char kOrLaterBeforeYouStart[] = " or later before you start this application.";
inline constexpr char kAComponentRequiredBy[] = "A component required by ";
// An alternative to kIsTooOldVesselviewOcx, both following kAComponentRequiredBy and a name. The
// blank after the full stop leaves room for a further sentence, such as the request to install.
inline constexpr char kIsMissingVesselviewOcx[] = " is missing (vesselview.ocx). ";
inline constexpr char kIsTooOldVesselviewOcx[] = " is too old (vesselview.ocx). ";

}  // namespace curvescope::texts
