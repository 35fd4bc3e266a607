#!/usr/bin/env python3
"""Writes the device descriptions data/<family><version>.ini of every family at every version
that the pages' support checks distinguish, and the family files' lines for their registers.

The registers are the ones gdx binds to (scripts/devicetags.py), each in the families and from
the version the code names; their types, defaults, limits and units come from the rules below.
A register keeps its number in every version of its family. The hand-written entries of
scripts/description-base/ (the registers the driver modules always typed) come first in every
description of their families, at the numbers they have there; the others follow them.

  make-descriptions.py [REPO]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devicetags as dt  # noqa: E402

STRAP_POINTS = 20
STRAP_ROWS = 10  # the points the simulated devices' tables hold
FAMILY_NAMES = {"YSL": "Ysolde", "BSK": "Brask", "KLT": "Kelt", "VRN": "Vorn", "PRN": "PRN"}
# The versions a description is written for besides those the code distinguishes.
BASE_VERSIONS = {"YSL": ["2A0"], "BSK": ["2A0"], "KLT": ["2A0"], "VRN": ["2A0"],
                 "PRN": ["1A0", "2A0"]}
# Where the new registers of a family begin (input, holding): clear of the driver modules'
# tables and of the registers the shipped descriptions had.
FIRST = {kind: lo for kind, (lo, _) in dt.GENERATED.items()}

INPUT_GROUPS = {"Standard", "Status", "DevInfo", "SysInfo", "MeasInfo", "AOutInfo", "Echoinf",
                "PEP_Info", "Temp_Info",
                "EchoInf", "EchoInfSync", "HLSInfo", "VaporCompInfo", "VolumeInfoArea",
                "AutoConfig", "DevWarn", "DevError", "HART", "Temp_Info", "PEP_Info"}
HOLDING_IN_INPUT_GROUPS = {"HART-Tag", "HART-LongTag", "HART-Message", "HART-Descriptor",
                           "HART-Date", "HART-LengthUnit", "HART-VelocityUnit",
                           "HART-VolumeUnit", "HART-TempUnit", "HART-ShortAddr",
                           "HART-BurstCmdNumber", "HART-PV", "HART-SV", "HART-TV", "HART-FV"}
# The HART variable assignments: the device variable each dynamic variable carries, by the
# device variable codes the transmitters answer with (level, distance, temperature, signal
# strength); only the families that let the user assign them have them.
HART_VARIABLES = {"HART-PV": 0, "HART-SV": 1, "HART-TV": 2, "HART-FV": 3}
HART_VARIABLE_CODES = [("Level", 0), ("Distance", 1), ("Temperature", 2), ("Signal strength", 3)]

# Enumerations: name of the table -> entries (text, value).
UNITS = {
    "length": [("m", 45), ("mm", 49), ("cm", 48), ("ft", 44), ("in", 47)],
    "velocity": [("m/s", 21), ("ft/s", 20), ("in/s", 114), ("m/h", 120)],
    "volume": [("m3", 43), ("l", 41), ("US gal", 40), ("ft3", 112), ("bbl", 46)],
    "temp": [("C", 32), ("F", 33), ("K", 35)],
}
ENUMS = [
    (r"Length?Unit$|LenUnit$", UNITS["length"], "45"),
    (r"VelocityUnit$|VelUnit$", UNITS["velocity"], "21"),
    (r"VolumeUnit$|VolUnit$", UNITS["volume"], "43"),
    (r"TempUnit$", UNITS["temp"], "32"),
    (r"-Language$", [("English", 0), ("German", 1), ("French", 2), ("Spanish", 3),
                     ("Swedish", 4), ("Chinese", 5)], "0"),
    (r"-ProbeType$", [("User defined", 0), ("Rigid twin", 1), ("Flexible twin", 2),
                      ("Coaxial", 3), ("Rigid single", 4), ("Flexible single", 5),
                      ("Coaxial large", 42)], "4"),
    (r"-AntennaExtension$", [("None", 0), ("100 mm", 1), ("200 mm", 2)], "0"),
    (r"-TankShape$", [("Unknown", 0), ("Vertical cylinder", 1), ("Horizontal cylinder", 2),
                      ("Sphere", 3), ("Cubical", 4)], "1"),
    (r"-TankBottomType$", [("Unknown", 0), ("Flat", 1), ("Dome", 2), ("Cone", 3),
                           ("Flat inclined", 4)], "1"),
    (r"-TankMaterial$", [("Metal", 0), ("Concrete", 1), ("Plastic", 2), ("Unknown", 3)], "0"),
    (r"-MountingType$", [("Direct", 0), ("Bridle", 1), ("Nozzle", 2), ("Still pipe", 3)], "0"),
    (r"-MeasMode$", [("LiquidLevel", 0), ("ProductAndInterface", 1), ("SolidLevel", 2),
                     ("Submerged", 3)], "0"),
    (r"-TankGeometry$", [("None", 0), ("Use_Strapping_Table", 1), ("Ideal_Sphere", 2),
                         ("Ideal_Vertical_Cylinder", 3), ("Ideal_Horizontal_Cylinder", 4),
                         ("Ideal_Vertical_Bullet", 5), ("Ideal_Horizontal_Bullet", 6)], "0"),
    (r"-InterpolateMethod$", [("Linear_interpolation", 0), ("Quadratic_interpolation", 1)],
     "0"),
    (r"VarNumberChannel\d$|FFPercVariable$|SingleValItem$|DefaultWin$|"
     r"BurstCmdNumber1?$",
     [("Level", 0), ("Ullage", 1), ("Level rate", 2), ("Signal strength", 3), ("Volume", 4),
      ("Internal temperature", 5), ("Interface level", 6), ("Percent of range", 7)], "0"),
    (r"AlarmMode\w*$", [("High", 0), ("Low", 1), ("Freeze", 2), ("None", 3)], "0"),
    # What a failed level supervision sets off, one choice in a list.
    (r"-HLS_AlarmCtrl$", [("Alarm", 0), ("Warning", 1), ("None", 2)], "0"),
    (r"BurstModeSelect\d$", [("Off", 0), ("On", 1)], "0"),
    # Whether the near zone's fiducial echo is taken out: a trim of the near zone needs it.
    (r"-FidElimActive$", [("Off", 0), ("On", 1)], "1"),
    # One bit that the General page offers in a list.
    (r"PresControl$", [("Not active", 0), ("Active", 1)], "0"),
    (r"-ProbeEndAnchoring$", [("Free", 0), ("Weight", 1), ("Anchored", 2)], "0"),
    (r"Polarity$", [("Positive", 0), ("Negative", 1)], "0"),
    (r"-ReferencePulsePolicy$", [("Automatic", 0), ("Fixed", 1)], "0"),
    (r"-FFT_WindowFunc$|UsedFFTWindowFunc$", [("Rectangular", 0), ("Hann", 1),
                                               ("Hamming", 2), ("Blackman", 3)], "1"),
    (r"-ConvMethod$", [("Pt100", 0), ("Cu90", 1), ("Linear", 2)], "0"),
    (r"-StartupOperationMode$", [("Normal", 0), ("Test", 1)], "0"),
    (r"-LostMeasLogic$", [("Alarm", 0), ("Hold last value", 1), ("Full tank", 2)], "0"),
    (r"-TypicalInterfaceCondition$", [("Sharp", 0), ("Emulsion", 1)], "0"),
    (r"-TankSeal$", [("None", 0), ("PTFE", 1), ("Quartz", 2)], "0"),
    (r"-RRType$", [("None", 0), ("Reflector", 1)], "0"),
    (r"-RemoteHousing$", [("None", 0), ("1 m", 1), ("2 m", 2), ("3 m", 3)], "0"),
    (r"-ProductDielecRange$|LowerProductDCRange$", [("Below 1.9", 0), ("1.9 to 4", 1),
                                                    ("4 to 10", 2), ("Above 10", 3)], "2"),
    (r"-ApplicDifficultyDegree$", [("Easy", 0), ("Normal", 1), ("Difficult", 2)], "1"),
]
# Enumerations of some families only (a family not listed keeps the rules below): pattern ->
# (default, {family: entries}). The antenna codes of each family, as its pages picture them;
# the inner diameters of the Vorn's bridle, chamber or nozzle, a list on its tank page.
FAMILY_ENUMS = {
    "-AntennaType$": (None, {
        "YSL": [("User defined", 0), ("Cone 4 in", 1), ("Cone 6 in", 2), ("Cone 8 in", 5),
                ("Still pipe 4 in", 13), ("Still pipe 6 in", 14), ("Rod", 15),
                ("Parabolic", 16), ("Process seal 4 in", 17), ("Process seal 6 in", 18),
                ("Pipe array flanged", 27), ("Pipe array hatched", 28), ("Rod 100 mm", 29),
                ("Rod 250 mm", 30)],
        "KLT": [("User defined", 0), ("Cone 2 in", 1), ("Cone 3 in", 2), ("Cone 4 in", 3),
                ("Process seal 2 in", 10), ("Process seal 3 in", 11), ("Rod short", 20),
                ("Rod long", 21), ("Cone 4 in PTFE", 30)],
    }),
    "^Sip-PipeDiameter$": ("2", {
        "VRN": [("1.5 in", 0), ("2 in", 1), ("3 in", 2), ("4 in", 3), ("6 in", 4), ("8 in", 5)],
    }),
}
# The output sources of a Ysolde's and a Brask's outputs, in the order of the output page's
# range registers (Aout-<source>_HiRange): the level's values, the six temperature sensors,
# a user-defined value and the sensors' average.
GAUGE_OUTPUT_SOURCES = ([("Level", 0), ("Ullage", 1), ("Level rate", 2), ("Signal strength", 3),
                         ("Volume", 4)] +
                        [("Temperature %d" % n, 4 + n) for n in range(1, 7)] +
                        [("User defined", 11), ("Average temperature", 12)])
DEFAULT_ANTENNA = {"YSL": "1", "BSK": "1", "KLT": "3", "VRN": "0", "PRN": "0"}
# The models of the families that name theirs; the simulated transmitters hold code 1.
DEVICE_MODELS = {
    "KLT": [("Kelt C cone antenna", 1), ("Kelt R rod antenna", 2), ("Kelt P process seal", 3),
            ("Kelt H high pressure", 4)],
    "VRN": [("Vorn L liquids", 1), ("Vorn I interface", 2), ("Vorn S solids", 3),
            ("Vorn H high temperature", 4)],
}

# The process as a family's device is installed: the Vorn's probe reaches down to 0.5 m above
# the bottom of its 20 m tank, so that the level it measures can go where the tank's can.
FAMILY_DEFAULTS = {("VRN", "DefaultProtected-ProbeLength"): "19.5",
                   ("VRN", "Sip-ProbeLength"): "19.5"}
# The gauges' six temperature sensors hang 3 m apart from 0.5 m above the bottom up.
FAMILY_DEFAULTS.update({(fam, "Temperature-T%d_Position" % n): "%g" % (0.5 + 3 * (n - 1))
                        for fam in ("YSL", "BSK") for n in range(1, 7)})
# The families that keep false echo areas have one registered over the fixed disturbance echo
# their tank shows at 7 m (0.35 of its 20 m height): its centre and half its width.
FAMILY_DEFAULTS.update({(fam, name): value for fam in ("YSL", "BSK", "KLT")
                        for name, value in (("Echo-DisturbDist_0", "7"),
                                            ("Echo-DisturbWidth_0", "0.2"))})

# Registers that the backup and the threshold curve's read take from a family's devices by name
# or number, though no page binds to them, at the numbers the driver modules give them: the
# curve's header and its raw points, as the Vorn's hand-written set has them.
CURVE_POINTS = 10
CURVE_REGISTERS = {
    "KLT": [("HREG", "AtcRawHeader-SignalLen", 50010, "WORD", str(CURVE_POINTS), "0", "980", "")]
    + [("HREG", "AtcRawData-Point%d" % k, 50020 + k, "WORD", "0", "0", "65535", "")
       for k in range(CURVE_POINTS)],
}

# Bit fields: the bits the code names are taken from it; these are the ones it does not name.
BITS = {
    "Standard-DeviceStatus": ["Level_Lost", "Echo_Weak", "Reserved", "Reserved",
                              "Write_Protected", "Simulation_Active"],
    "Status-DeviceStatus": ["Measurement_Failure", "Configuration_Error", "Hardware_Error",
                            "Simulation_Active"],
    "Status-DeviceError": ["Memory_Error", "Microwave_Unit_Error", "Analog_Output_Error",
                           "Configuration_Error"],
    "Status-DeviceWarning": ["Echo_Lost", "Temperature_Warning", "Volume_Warning"],
    "Standard-MeasStatus": ["Measuring", "Searching", "Empty_Tank", "Full_Tank"],
    # The options a device was built and licensed with, as its information registers list them.
    # Under the names the connect's option check reads them by.
    "DevInfo-DeviceHWConfig": ["Primary_Analog_Output", "Secondary_Analog_Output", "Display",
                               "Temperature", "PriorUseSafetyDevice"],
    "DevInfo-DeviceSWConfig2": ["Volume_Calculation", "Strapping_Table", "Echo_Curve_Recording"],
    "DevInfo-DeviceSWSupport": ["Volume_Calculation", "Strapping_Table", "Echo_Curve_Recording"],
    # The configurations the device recommends after its start-up: the probe-end projection,
    # the trim of the near zone, the vapour compensation and the tank material, in this order.
    "SysInfo-CfgRecommendations": ["PEP_Recommended", "TNZ_Recommended", "VC_Recommended",
                                   "TankMaterial_Recommended"],
    # The probe-end projection's state, at the bits the wizard reads.
    "PEP_Info-PEP_Status": ["PEPPossible", "Probe_End_Visible", "TrimPEPEmptyDone", "Reserved",
                            "TrimPEPEmptyFailed", "Reserved", "Reserved", "TrimPEPFilledFailed",
                            "RawDCEstimationReady"],
    # The level supervision's test mode: on, announced, refused with the surface too close (a
    # bit the page finds by its name), and why it failed: the reflector not seen, the
    # reflector not calibrated, the surface too close.
    "HLSInfo-TestModeStatus": ["Test_Active", "Reserved", "Test_Announced",
                               "Test_Disabled_Surface_Too_Close", "Test_Failed_Reflector",
                               "Test_Failed_Not_Calibrated", "Test_Failed_Surface_Too_Close"],
    # The vapour compensation's reference reflector: the calibration refuses a surface near
    # its search limit (a bit the window finds by its name).
    "VaporCompInfo-Status_RR0": ["Active", "Reserved", "RE_Distance_Close_To_Search_Limit"],
    # The values the remote display shows in turn, and those of its user window: one bit a
    # value (the General page checks the percent of range by this name).
    "RDU-LcdToggleVar": ["Level", "Ullage", "Level_Rate", "Signal_Strength", "Volume",
                         "Internal_Temperature", "Interface_Level", "Percent_of_Range"],
    "RDU-UserWinItems": ["Level", "Ullage", "Level_Rate", "Signal_Strength", "Volume",
                         "Average_Temperature", "Percent_of_Range"],
    # What a reset to factory settings can take back, one bit a group.
    "FD-FactoryDefaultSettings": ["Level", "Echo", "Tank", "Display", "Output",
                                  "Communication"],
}
# The detail registers of the error and warning bits: what went wrong, one bit a cause.
DETAIL_BITS = {
    "DevError-Memory_Error": ["RAM_Error", "Flash_Checksum_Error", "EEPROM_Error"],
    "DevError-Microwave_Unit_Error": ["Transmitter_Error", "Receiver_Error",
                                      "Reference_Pulse_Missing"],
    "DevError-Analog_Output_Error": ["Output_Loop_Open", "Output_Readback_Error",
                                     "Output_Not_Calibrated"],
    "DevError-Configuration_Error": ["Tank_Height_Out_Of_Range", "Probe_Length_Out_Of_Range",
                                     "Configuration_Checksum_Error"],
    "DevWarn-Echo_Lost": ["Surface_Echo_Lost", "Interface_Echo_Lost", "Reference_Echo_Lost"],
    "DevWarn-Temperature_Warning": ["Electronics_Too_Hot", "Electronics_Too_Cold"],
    "DevWarn-Volume_Warning": ["Level_Outside_Strapping_Table", "Strapping_Table_Invalid"],
}
BIT_WORDS = re.compile(r"Status|Error$|Warning$|Config$|Ctrl$|Presentation$|Environment$|"
                       r"CfgDone$|Recommendations$|HWConfig$|SWConfig2?$|SWSupport2?$|"
                       r"LcdSettings$|AutoConfMeasFunc$|AlarmConfig_CH\d$|SwpHwCtrl$|"
                       r"AlertCtrl$|FactoryDefaultSettings$|"
                       r"_Warning$|CalcStatus$")

# Numbers: (pattern, type, default, minimum, maximum, unit).
NUMBERS = [
    (r"-Tag$", "PCKSTR6", "", "", "", ""),
    (r"-LongTag$", "STR32", "", "", "", ""),
    (r"-Message$", "PCKSTR24", "", "", "", ""),
    (r"-Descriptor$", "PCKSTR12", "", "", "", ""),
    (r"-Date$", "HARTDATE", "", "", "", ""),
    (r"OperationTime$", "DWORD", "", "", "", "hours"),
    # The hours since the output's 4 and 20 mA points were last trimmed.
    (r"ElapsedTimeAout\dCalib$", "DWORD", "", "", "", "hours"),
    (r"SerialNo$|Elapsed\w*$|SWVerNum$|DeviceModel$|UnitCode\d$",
     "DWORD", "", "", "", ""),
    (r"ShortAddr$", "WORD", "0", "0", "63", ""),
    (r"NumFound$|NoOf\w+$|FE_Cls_\d+$|EchoClass_\d+$|ATP_Len$|StrapTableLength$|"
     r"NumSensors$|MedFilterSize$|CommandStatus$|EchoMatch_\d+$|^PEP_Info-PEP_Trim\w+Failure$",
     "WORD", "0", "0", "50", ""),
    (r"ToggleTime$", "WORD", "4", "1", "60", "s"),
    (r"-SignalLen$", "WORD", "0", "0", "980", ""),
    (r"TimeOut$|Timeout$|TestModeTimeout$", "WORD", "60", "0", "3600", "s"),
    (r"DampingValue$", "FLOAT", "2", "0", "60", "s"),
    (r"TankHeight_R$", "FLOAT", "20", "0", "50", "m"),
    (r"HoldOffDist$", "FLOAT", "0.3", "0", "10", "m"),
    (r"PipeDiameter$", "FLOAT", "0.1", "0.02", "0.5", "m"),
    (r"ProbeLength$", "FLOAT", "10", "0.4", "50", "m"),
    (r"-TCL$|UsedTCL$|NozzleHeight$", "FLOAT", "0.1", "0", "2", "m"),
    # A threshold's offset is an amplitude, not a distance.
    (r"ThreshOffset$", "FLOAT", "0", "-5000", "5000", "mV"),
    (r"Offset\w*$|OffsetDist_G$|BottomOffsetDist_C$|CalibrationDist$|LevelOffs$",
     "FLOAT", "0", "-10", "10", "m"),
    (r"VolumeOffs$", "FLOAT", "0", "-1000", "1000", "m3"),
    (r"Volume\w*$", "FLOAT", "0", "0", "10000", "m3"),
    (r"LevelRate$|LevelRate_\d+$", "FLOAT", "0", "-1", "1", "m/s"),
    # The factory's alarm currents lie outside the saturation currents (20.5 and 3.8 mA,
    # which the simulated devices report), so that a reader tells an alarm from a full scale.
    (r"HiAlarmCurr_CH\d$", "FLOAT", "21.75", "3.5", "22.5", "mA"),
    (r"LoAlarmCurr_CH\d$", "FLOAT", "3.6", "3.5", "22.5", "mA"),
    (r"Current\w*$|Curr_CH\d$|SaturationLowerAout\d$|SaturationUpperAout\d$",
     "FLOAT", "4", "3.5", "22.5", "mA"),
    # The sensor limits are those of the level the outputs carry.
    (r"[UL]SLAout\d$", "FLOAT", "0", "0", "50", "m"),
    (r"PercentOfRange\w*$", "FLOAT", "0", "0", "100", "%"),
    # A temperature sensor's height above the tank bottom.
    (r"-T\d_Position$", "FLOAT", "0", "0", "50", "m"),
    (r"Temp\w*$", "FLOAT", "20", "-50", "200", "C"),
    # A filter factor of a dielectric constant is a factor; the limit of the estimate is a
    # fraction of it, which the page shows in percent.
    (r"Factor\w*$|FiltFactor$|FilterFactor$|PropagationFactor$", "FLOAT", "1", "0", "1", ""),
    (r"DC_Lim$", "FLOAT", "0.5", "0", "1", ""),
    (r"DC$|DC_\w+$|MaxVaporDC$|UpperProductDC$|BottomProductDC$", "FLOAT", "2", "1", "100", ""),
    (r"Quality\w*$|Margin\w*$|AlertLimit$", "FLOAT", "5", "0", "10", ""),
    # The CFAR threshold is kept in tenths of a decibel.
    (r"CFARThreshold$", "FLOAT", "500", "0", "10000", "dB*10"),
    (r"Ampl\w*$|Amp$|Thresh\w*$|Threshold$|SignalStrength$|MinProjAmpl$|"
     r"RefPulseAmpl$", "FLOAT", "500", "0", "10000", "mV"),
    (r"MinUpdateRel$|UpdateRel_\d+$", "FLOAT", "0.5", "0", "1", ""),
    (r"SearchSpeed$|SlowSearchSpeed$", "FLOAT", "0.1", "0", "1", "m/s"),
    # Degrees of angle are no unit of the unit table: the page captions the angle itself.
    (r"ProbeAngle$", "FLOAT", "0", "0", "90", ""),
    (r"ProbeImpedance$", "FLOAT", "50", "10", "500", "Ohm"),
    # An output's 20 mA end of a length over the whole tank, its 4 mA end at the bottom.
    (r"-(Level|Ullage)_HiRange$|UpperRangeValue_CH\d$", "FLOAT", "20", "-50", "50", "m"),
    (r"-LevelRate_(Hi|Lo)Range$", "FLOAT", "0", "-1", "1", "m/s"),
    (r"Range\w*$|HiRange$|LoRange$", "FLOAT", "0", "-50", "50", "m"),
    (r"Dist\w*$|Distance\w*$|Pos\w*$|Width\w*$|Area$|Level\w*$|Ullage$|Thickness$|"
     r"MaxUllage$|MinUllage$|-L\d$|DetectionArea$|_Pos_\d+$|EchoDist_\d+$|_Dist_\d+$",
     "FLOAT", "0", "0", "50", "m"),
]

# Prefixes the code extends: prefix -> the suffixes.
N = lambda n, start=0: [str(i) for i in range(start, start + n)]  # noqa: E731
EXPAND = {
    "Sip-ATP_Ampl_": N(10), "Sip-ATP_Dist_": N(10),
    "Echo-DisturbDist_": N(9), "Echo-DisturbWidth_": N(9),
    "AutoConfig-FE_Pos_": N(10), "AutoConfig-FE_Cls_": N(10),
    "Vol-StrapTable.Level_": N(STRAP_POINTS), "Vol-StrapTable.Volume_": N(STRAP_POINTS),
    "DevInfo-UnitCode": N(4),
    "Temperature-T": [str(i) + "_Position" for i in range(1, 7)],
    "DevInfo-ElapsedTimeAout": ["0Calib", "1Calib"],
}
ECHO_NAMES = ["EchoDist_", "EchoAmpl_", "EchoLevelRate_", "EchoClass_", "EchoMatch_",
              "EchoUpdateRel_"]
SOURCE_STEMS = ["Level", "Ullage", "LevelRate", "Amplitude", "Volume", "Temp1", "Temp2",
                "Temp3", "Temp4", "Temp5", "Temp6", "UserDef", "AvgTemp"]
# Bits the code reaches by building the entry name at run time.
EXTRA_ENTRIES = {"Aout-AlarmConfig_CH0": ["Disable_Limit_Alarm"],
                 "Aout-AlarmConfig_CH1": ["Disable_Limit_Alarm"]}


def vkey(v):
    """"2B0" sorts as (2, "B", 0)."""
    m = re.match(r"^(\d+)([A-Z])(\d+)$", v)
    return (int(m.group(1)), m.group(2), int(m.group(3))) if m else (0, "", 0)


def expand(tag, prefix, fam):
    if not prefix:
        return [tag]
    if tag in EXPAND:
        return [tag + s for s in EXPAND[tag]]
    if tag in ("EchoInf-", "EchoInfSync-"):
        n = 9 if fam in ("YSL", "BSK") and tag == "EchoInf-" else 5
        names = ECHO_NAMES if fam in ("KLT", "VRN") or tag == "EchoInfSync-" else \
            ["EchoDist_", "EchoAmpl_", "EchoClass_"]
        out = [tag + e + str(i) for e in names for i in range(n)]
        return out + [tag + "SurfaceDistance", tag + "InterfaceDistance"]
    if tag == "Aout-":
        return ["Aout-%s_%s" % (s, hl) for s in SOURCE_STEMS for hl in ("HiRange", "LoRange")]
    if tag in ("DevError-", "DevWarn-"):
        src = "Status-DeviceError" if tag == "DevError-" else "Status-DeviceWarning"
        return [tag + b for b in BITS[src]]
    if tag.startswith("AOutInfo-") and not tag.endswith("Aout"):
        return [tag + "Aout0", tag + "Aout1"]
    if tag.endswith(("_CH", "Channel", "Aout")):
        return [tag + "0", tag + "1"]
    return []


def gather(root):
    """{family: {tag: [lowest version or "", {entry names}]}} from the code."""
    regs = {f: {} for f in dt.FAMILIES}
    for tag, prefix, fams, vers, _ in dt.collect(root):
        base, _, entry = tag.partition(".")
        if base.startswith("Vol-StrapTable"):
            base, entry = tag, ""
        for fam in (fams or dt.FAMILIES):
            for t in expand(base, prefix, fam):
                r = regs[fam].setdefault(t, [vers.get(fam, ""), set()])
                v = vers.get(fam, "")
                if vkey(v) < vkey(r[0]) or not v:
                    r[0] = "" if not v or not r[0] else min(r[0], v, key=vkey)
                if entry:
                    r[1].add(entry)
    # The descriptions' lookups ignore case: a register that the code spells in two ways is
    # one register, under the spelling with the fewer capitals.
    for fam in dt.FAMILIES:
        spellings = {}
        for t in regs[fam]:
            spellings.setdefault(t.lower(), []).append(t)
        for same in spellings.values():
            if len(same) < 2:
                continue
            keep = min(same, key=lambda t: (sum(c.isupper() for c in t), t))
            for t in same:
                if t != keep:
                    low, entries = regs[fam].pop(t)
                    r = regs[fam][keep]
                    r[0] = "" if not low or not r[0] else min(r[0], low, key=vkey)
                    r[1] |= entries
    for fam in dt.FAMILIES:
        for t, names in EXTRA_ENTRIES.items():
            if t in regs[fam]:
                regs[fam][t][1] |= set(names)
        for t in ("Standard-Level", "Standard-Ullage", "Standard-Volume",
                  "Standard-DeviceStatus", "Standard-SignalStrength", "Standard-LevelRate",
                  "AOutInfo-Current"):
            regs[fam].setdefault(t, ["", set()])
        if fam in dt.FAMILY_BRANCHES["HART-PV"]:
            for t in HART_VARIABLES:
                regs[fam].setdefault(t, ["", set()])
        # The point count of the threshold curve, which a backup of a family with one reads.
        if fam in ("KLT", "VRN"):
            regs[fam].setdefault("AtcRawHeader-SignalLen", ["", set()])
    return regs


def kind_of(tag):
    group = tag.split("-", 1)[0]
    if tag in HOLDING_IN_INPUT_GROUPS:
        return "HREG"
    if group in INPUT_GROUPS or tag.startswith("Temperature-T") and \
            not tag.endswith("_Position"):
        return "IREG"
    return "HREG"


def describe(tag, entries, fam):
    """(type, default, min, max, unit, table entries or None)."""
    name = tag.split(".", 1)[0]
    for pat, (default, tables) in FAMILY_ENUMS.items():
        if not re.search(pat, name):
            continue
        if default is None:  # the antennas: a family without a list of its own has a kin's
            items = tables.get(fam) or tables["YSL" if fam == "BSK" else "KLT"]
            return ("ENUM", DEFAULT_ANTENNA[fam], str(items[0][1]), str(items[-1][1]), "", items)
        if fam in tables:
            items = tables[fam]
            return ("ENUM", default, str(items[0][1]), str(items[-1][1]), "", items)
    if re.match(r"^Aout-VarNumberChannel\d$", name) and fam in ("YSL", "BSK"):
        items = GAUGE_OUTPUT_SOURCES
        return ("ENUM", "0", "0", str(items[-1][1]), "", items)
    m = re.match(r"^Vol-StrapTable\.(Level|Volume)_(\d+)$", tag)
    if m:
        # A filled table of ten points: a vertical cylinder of 12.5 m2, 2 m a step.
        k = int(m.group(2))
        level = 2.0 * k if k < STRAP_ROWS else 0.0
        if m.group(1) == "Level":
            return ("FLOAT", "%g" % level, "0", "50", "m", None)
        return ("FLOAT", "%g" % (level * 12.5), "0", "100000", "m3", None)
    if name == "DevInfo-DeviceModel" and fam in DEVICE_MODELS:
        items = DEVICE_MODELS[fam]
        return ("ENUM", "", str(items[0][1]), str(items[-1][1]), "", items)
    if name == "swp-SignalID":
        # The echo signal the family's echo window expects, so that opening it changes nothing.
        return ("WORD", "10" if fam == "VRN" else "4", "0", "65535", "", None)
    if name in HART_VARIABLES:
        items = HART_VARIABLE_CODES
        return ("ENUM", str(HART_VARIABLES[name]), str(items[0][1]), str(items[-1][1]), "",
                items)
    if name == "Vol-StrapTableLength":
        return ("WORD", str(STRAP_ROWS), "0", str(STRAP_POINTS), "", None)
    if name in DETAIL_BITS:
        # The details behind one bit of the error or warning word, as the diagnostics list them.
        return ("Bitfield", "0", "", "", "", list(zip(DETAIL_BITS[name],
                                                      range(len(DETAIL_BITS[name])))))
    for pat, items, default in ENUMS:
        if re.search(pat, name):
            have = {n.lower() for n, _ in items}
            items = list(items) + [(e, len(items) + i) for i, e in
                                   enumerate(sorted(e for e in entries if e.lower() not in have))]
            return ("ENUM", default, str(min(v for _, v in items)),
                    str(max(v for _, v in items)), "", items)
    if entries or name in BITS or BIT_WORDS.search(name):
        bits = list(BITS.get(name, []))
        for e in sorted(entries):
            if e not in bits:
                bits.append(e)
        if not bits:
            bits = ["Active"]
        bits = bits[:31]
        # The device status word is a status bit table; the measurement's status is a bit
        # field, as the diagnostics decode it.
        if kind_of(tag) == "IREG" and name == "Standard-DeviceStatus" and len(bits) <= 16:
            return ("SBT", "", "", "", "", list(zip(bits, range(len(bits)))))
        return ("Bitfield", "0", "", "", "", list(zip(bits, range(len(bits)))))
    for pat, typ, d, lo, hi, unit in NUMBERS:
        if re.search(pat, name):
            return (typ, FAMILY_DEFAULTS.get((fam, name), d), lo, hi, unit, None)
    return ("FLOAT", "0", "0", "100", "", None)


class Layout:
    """Register numbers of one family, the same in every version."""

    def __init__(self, taken):
        self.next = dict(FIRST)
        self.numbers = {}
        self.widths = {}  # of the numbers an earlier run gave
        self.taken = taken

    def number(self, kind, tag, typ):
        key = (kind, tag)
        width = dt.TYPES[typ][1]
        if self.widths.get(key, width) != width:
            # Retyped to another width: its old registers stay taken, it moves.
            del self.numbers[key]
        self.widths[key] = width
        if key not in self.numbers:
            n = self.next[kind]
            while True:
                if width == 2 and n % 2:
                    n += 1
                if all((kind, k) not in self.taken for k in range(n, n + width)):
                    break
                n += 1
            self.numbers[key] = n
            self.next[kind] = n + width
        return self.numbers[key]


def table_name(tag):
    return tag.replace(".", "_")


# The hand-written entries every version of their families holds.
BASE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "description-base")
BASES = {"YSL": "bsk2A0.ini", "BSK": "bsk2A0.ini", "VRN": "vrn2A0.ini"}
# Families of one driver module share one register layout.
LAYOUT_GROUPS = [("BSK", "YSL"), ("KLT",), ("VRN",), ("PRN",)]


def base_of(data, fam):
    """(Description, text) of the family's hand-written description, or (None, None)."""
    if fam not in BASES:
        return None, None
    path = os.path.join(BASE_DIR, BASES[fam])
    return dt.Description(path), open(path, encoding="utf-8").read()


def grouped(entries):
    """Entry values with the entries of one group (the identifier up to its "-") together."""
    order = {}
    for v in entries:
        order.setdefault(v.split(",")[1].split("-", 1)[0].lower(), len(order))
    return sorted(entries, key=lambda v: order[v.split(",")[1].split("-", 1)[0].lower()])


def render(fam, ver, rows, base, base_text):
    kinds = {"IREG": [], "HREG": []}
    subs = []
    for kind in ("IREG", "HREG"):
        if base:
            for n in range(len(base.registers[kind])):
                kinds[kind].append(base.ini[kind]["%s_Entry%d" % (kind, n)])
        for (k, tag, number, typ, d, lo, hi, unit, items) in rows:
            if k != kind:
                continue
            table = table_name(tag) if items else ""
            if kind == "IREG":
                v = "0,%s,%d,%s,%s,%s" % (tag, number, typ, unit, table)
            else:
                flags = 16 if tag == "Vol-StrapTableLength" else 0
                v = "%d,%s,%d,%s,%s,%s,%s,%s,%s" % (flags, tag, number, typ, d, lo, hi, unit,
                                                    table)
            kinds[kind].append(v)
            if items:
                # The readers split an entry at its commas: a name holding one loses its value.
                bad = [n for n, _ in items if "," in n]
                if bad:
                    raise ValueError("%s: entry names with a comma: %s" % (tag, bad))
                sub = {"ENUM": "_ENUM:", "Bitfield": "_Bitfield:", "SBT": "_SBT:"}[typ]
                key = {"ENUM": "ENUM_Entry", "Bitfield": "Bitfield_Entry", "SBT": "SBT_Entry"}[typ]
                lines = ["[%s%s%s]" % (kind, sub, table)]
                lines += ["%s%d=%s,%d" % (key, i, n, v) for i, (n, v) in enumerate(items)]
                subs.append("\n".join(lines))
    # The register tables list a group by its one run of entries: the hand-written set and the
    # generated registers each hold some groups, so each group's entries are brought together,
    # in the order the group first appears and each in its own order.
    log_inputs = [v.split(",")[1] for v in kinds["IREG"]]
    for kind in kinds:
        kinds[kind] = grouped(kinds[kind])
    text = ("; %s device registers, device software version %s\n"
            "; IREG: flags,identifier,register,type,unit,table\n"
            "; HREG: flags,identifier,register,type,default,minimum,maximum,unit,table\n"
            "; Written by scripts/make-descriptions.py: the registers the pages bind to%s.\n\n"
            "[VERSION]\nfileversion=%s%s\n\n" % (
                FAMILY_NAMES[fam], ver, " and those of description-base/" + BASES[fam] if fam in BASES else "",
                fam.lower(), ver.lower()))
    for kind, count in (("IREG", "IReg_Num"), ("HREG", "HReg_Num")):
        text += "[%s]\n" % kind
        text += "".join("%s_Entry%d=%s\n" % (kind, i, v) for i, v in enumerate(kinds[kind]))
        text += "%s=%d\n\n" % (count, len(kinds[kind]))
    if base_text:
        # The base's own tables, as written.
        for sec in re.split(r"(?m)^(?=\[)", base_text):
            head = sec.split("\n", 1)[0].strip()
            if head.startswith(("[IREG_", "[HREG_")):
                text += sec.rstrip("\n") + "\n\n"
    text += "\n\n".join(subs) + "\n\n"
    text += output_source_units(text, fam)
    text += features(fam, ver)
    text += log_areas(log_inputs)
    return text


# The register log's two sets (Device, Log registers): the standard set is the measured values,
# the service set adds the statuses and the signal values a service engineer looks at.
LOG_STANDARD = [("Standard-Level", "Gauge-Level"),
                ("Standard-Distance", "Standard-Ullage", "Gauge-Distance", "Gauge-Ullage"),
                ("Standard-Volume", "Gauge-Volume"),
                ("Standard-Temperature", "Gauge-Temperature", "Temp-Average"),
                ("Standard-SignalStrength", "Standard-Amplitude", "Gauge-Amplitude")]
LOG_SERVICE_GROUPS = ("Standard-", "Gauge-", "Status-", "AOutInfo-")
LOG_SERVICE_MAX = 16


def log_areas(inputs):
    standard = []
    for choices in LOG_STANDARD:
        found = next((c for c in choices if c in inputs), None)
        if found:
            standard.append(found)
    if not standard:
        standard = inputs[:3]
    service = list(standard)
    for tag in inputs:
        if len(service) >= LOG_SERVICE_MAX:
            break
        if tag.startswith(LOG_SERVICE_GROUPS) and tag not in service:
            service.append(tag)
    text = ""
    for name, tags in (("LogArea1", standard), ("LogArea2", service)):
        text += "\n[%s]\n" % name
        text += "".join("Log%d=0,%d,%s\n" % (i + 1, i + 1, t) for i, t in enumerate(tags))
    return text


# The unit of each output source, by its name: the variables the primary variable (HART-PV)
# can carry, which is what a Kelt's and a Vorn's output page, device display and wizard number
# their output sources by.
# A Ysolde's and a Brask's number theirs by the first output's source (Aout-VarNumberChannel0).
OUTPUT_SOURCE_UNITS = {"Level": "m", "Distance": "m", "Temperature": "C", "Signal strength": "mV",
                       "Ullage": "m", "Level rate": "m/s", "Volume": "m3", "User defined": "%",
                       "Average temperature": "C"}
OUTPUT_SOURCE_UNITS.update({"Temperature %d" % n: "C" for n in range(1, 7)})
# The register whose list names a family's output sources.
SOURCE_REGISTERS = {"YSL": "Aout-VarNumberChannel0", "BSK": "Aout-VarNumberChannel0",
                    "KLT": "HART-PV", "VRN": "HART-PV"}


def output_source_units(text, fam):
    """The [OUTPUT_SOURCE_UNITS] section for the output sources the description lists: one
    item a source number, its name and then its unit."""
    if fam not in SOURCE_REGISTERS:
        return ""
    m = re.search(r"(?m)^\[HREG_ENUM:%s\]\n((?:ENUM_Entry\d+=.*\n?)*)" %
                  re.escape(SOURCE_REGISTERS[fam]), text)
    if not m:
        return ""
    lines = ["[OUTPUT_SOURCE_UNITS]"]
    for entry in re.findall(r"=(.*)", m.group(1)):
        name, _, value = entry.rpartition(",")
        if name not in OUTPUT_SOURCE_UNITS:
            raise ValueError("the output source %r has no unit (OUTPUT_SOURCE_UNITS)" % name)
        lines.append("%s=%s,%s" % (value.strip(), name, OUTPUT_SOURCE_UNITS[name]))
    return "\n".join(lines) + "\n\n"


UPLOAD_FAMILIES = ("YSL", "BSK", "PRN")


def features(fam, ver):
    f = ["[Device_Features]"]
    if fam != "PRN":
        f.append("StrapPoints=%d" % STRAP_POINTS)
    f += ["Spectra=Normal" if fam in ("YSL", "BSK", "KLT", "VRN") else "Spectra=None",
          "RestartDevice=True", "SurfaceSearch=True" if fam != "PRN" else "SurfaceSearch=False"]
    # The families whose program a Modbus master writes block by block.
    if fam in UPLOAD_FAMILIES:
        f.append("UploadFirmWare=True")
    c = ["[Device_Capabilities]"]
    for name, (code, first, second, fams) in dt.CAPABILITIES.items():
        if fam in fams and vkey(ver) >= vkey(fams[fam]):
            c.append("%s=1,%d,WORD,0,%s,0,%s" % (name, code, first, second))
    return "\n".join(f) + "\n\n" + "\n".join(c) + "\n"


def family_numbers(data, fam, generated=None):
    """The (kind, register) pairs the family file types; with `generated` False or True, only
    those outside or inside the range the descriptions' own registers take."""
    have = set()
    kind = None
    for raw in open(os.path.join(data, dt.FAMILY_FILES[fam]), encoding="utf-8"):
        low = raw.strip().lower()
        if "hreg" in low:
            kind = "HREG"
        elif "ireg" in low:
            kind = "IREG"
        m = re.match(r"^(\d+)=", raw.strip())
        if m and kind and (generated is None or
                           dt.generated(kind, int(m.group(1))) == generated):
            have.add((kind, int(m.group(1))))
    return have


def family_lines(data, fam, layout, rows_by_tag):
    """Writes the family file's lines of the descriptions' own registers: one for each register
    of the range they take, in its type; a line of that range that no description lists any
    more (a register moved or retyped) goes. The hand-written lines stay as they are."""
    path = os.path.join(data, dt.FAMILY_FILES[fam])
    text = open(path, encoding="utf-8").read()
    add = {"IREG": [], "HREG": []}
    for (kind, tag), typ in sorted(rows_by_tag.items(), key=lambda kv: layout.numbers[kv[0]]):
        number = layout.numbers[(kind, tag)]
        if typ not in dt.TYPES:
            continue
        if not dt.generated(kind, number):
            raise ValueError("%s: %s %s at %d lies outside the range of the descriptions' "
                             "registers" % (fam, kind, tag, number))
        vt, _, signed, code = dt.TYPES[typ]
        low_first = 0 if typ in dt.HIGH_WORD_FIRST else 1
        add[kind].append("%d=%d,%d,%d,%d" % (number, vt, low_first, signed, code))
    lines, kind = [], None
    for line in text.rstrip("\n").split("\n"):
        low = line.strip().lower()
        if line.startswith("[") and "hreg" in low:
            kind = "HREG"
        elif line.startswith("[") and "ireg" in low:
            kind = "IREG"
        m = re.match(r"^(\d+)=", line.strip())
        if m and kind and dt.generated(kind, int(m.group(1))):
            continue
        lines.append(line)
    # Holding lines go behind the last holding line, input lines at the end.
    ireg = next(i for i, l in enumerate(lines) if "ireg" in l.lower() and l.startswith("["))
    lines[ireg:ireg] = add["HREG"]
    lines += add["IREG"]
    open(path, "w", encoding="utf-8").write("\n".join(lines) + "\n")


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    data = os.path.join(root, "data")
    regs = gather(root)
    collected = dt.collect(root)
    for group in LAYOUT_GROUPS:
        base, base_text = base_of(data, group[0])
        taken, base_ids = set(), set()
        if base:
            base_ids = base.identifiers()
            for kind, rs in base.registers.items():
                for r in rs:
                    w = dt.TYPES.get(r["type"], (0, 1))[1]
                    taken |= {(kind, r["number"] + k) for k in range(w)}
        # A number the family file types by hand is not given to a register of another type.
        for fam in group:
            taken |= family_numbers(data, fam, generated=False)
        layout = Layout(taken)
        # A register keeps the number an earlier run gave it.
        for f in sorted(os.listdir(data)):
            m = re.match(r"^([a-z]{3})[0-9][A-Z][0-9]+\.ini$", f)
            if m and m.group(1).upper() in group:
                for kind, rs in dt.Description(os.path.join(data, f)).registers.items():
                    for r in rs:
                        if r["id"] in base_ids:
                            continue
                        w = dt.TYPES.get(r["type"], (0, 1))[1]
                        if (kind, r["id"]) not in layout.numbers:
                            layout.numbers[(kind, r["id"])] = r["number"]
                            layout.widths[(kind, r["id"])] = w
                        layout.taken |= {(kind, r["number"] + k) for k in range(w)}
        for fam in group:
            versions = set(BASE_VERSIONS[fam])
            for _, _, fams, vers, _ in collected:
                v = vers.get(fam, "")
                if v and v != "0A0" and fam in (fams or []):
                    versions.add(v)
            # The hand-written sets' registers stay typed as the driver modules always typed
            # them: the tests place registers of their own at those numbers.
            rows_by_tag = {}
            if base:
                for kind, rs in base.registers.items():
                    for r in rs:
                        layout.numbers[(kind, r["id"])] = r["number"]
            for ver in sorted(versions, key=vkey):
                name = "%s%s.ini" % (fam.lower(), ver)
                rows = []
                curve = {row[1] for row in CURVE_REGISTERS.get(fam, [])}
                for tag in sorted(regs[fam]):
                    low = regs[fam][tag][0]
                    # The curve's registers are written as the drivers number and type them,
                    # whether or not the code names them.
                    if low and vkey(low) > vkey(ver) or tag in base_ids or tag in curve:
                        continue
                    kind = kind_of(tag)
                    typ, d, lo, hi, unit, items = describe(tag, regs[fam][tag][1], fam)
                    number = layout.number(kind, tag, typ)
                    rows_by_tag[(kind, tag)] = typ
                    rows.append((kind, tag, number, typ, d, lo, hi, unit, items))
                for (kind, tag, number, typ, d, lo, hi, unit) in CURVE_REGISTERS.get(fam, []):
                    if tag not in base_ids:
                        rows.append((kind, tag, number, typ, d, lo, hi, unit, None))
                with open(os.path.join(data, name), "w", encoding="utf-8") as f:
                    f.write(render(fam, ver, rows, base, base_text))
            family_lines(data, fam, layout, rows_by_tag)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
