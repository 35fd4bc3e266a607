#!/usr/bin/env python3
"""The units and ranges of the registers whose pages show them in a unit of their own: the
generator gives each register that unit and a range that holds the values the page stores,
and so does every shipped description that lists it. A rule of the generator that takes a name
before the rule meant for it (an offset of a threshold taken for a distance) fails here."""
import importlib.util
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import devicetags as dt  # noqa: E402

_spec = importlib.util.spec_from_file_location("make_descriptions",
                                               os.path.join(HERE, "make-descriptions.py"))
md = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(md)

DATA = os.path.join(os.path.dirname(HERE), "data")
LENGTH = {"m", "mm", "cm", "0.1 mm", "ft", "in"}

# register, the units the page can show it in, values the page stores (holding registers).
BOUND = [
    ("Sip-FullTankThreshOffset", {"mV"}, (-300, 0, 300)),
    ("Sip-InterfaceThresh", {"mV"}, (0, 500, 2000)),
    ("Sip-ReferenceThresh", {"mV"}, (0, 500, 2000)),
    ("Sip-ProbeEndThresh", {"mV"}, (0, 500, 2000)),
    ("SysInfo-UsedInterfaceThresh", {"mV"}, ()),
    ("SysInfo-UsedReferenceThresh", {"mV"}, ()),
    ("SysInfo-UsedProbeEndThresh", {"mV"}, ()),
    ("HLSInfo-RRAmp", {"mV"}, ()),
    ("HLSInfo-RRCalibAmp", {"mV"}, ()),
    ("Sip-DampingValue", {"s"}, (0, 2, 60)),
    ("Sip-EchoTimeOut", {"s"}, (0, 60)),
    ("SysInfo-UsedEchoTimeout", {"s"}, ()),
    ("Aout-Amplitude_LoRange", {"mV"}, (0, 1000)),
    ("Aout-Amplitude_HiRange", {"mV"}, (0, 5000)),
    ("Aout-AvgTemp_LoRange", {"C"}, (-20, 100)),
    ("Aout-Temp1_HiRange", {"C"}, (-20, 100)),
    ("Aout-LevelRate_LoRange", {"m/s"}, (-0.1, 0, 0.1)),
    ("Aout-LevelRate_HiRange", {"m/s"}, (-0.1, 0, 0.1)),
    ("Aout-Level_LoRange", LENGTH, (0, 20)),
    ("Aout-Ullage_HiRange", LENGTH, (0, 20)),
    ("Aout-Volume_LoRange", {"m3"}, (0, 1000)),
    # A fraction that the page shows in percent: 40 % is stored as 0.4.
    ("Sip-PEP_ProductDC_Lim", {""}, (0, 0.4, 1)),
    ("Sip-VaporDC_FilterFactor", {""}, (0.1, 0.5, 1)),
    ("Sip-PEP_ProbeEndOffset", LENGTH, (-0.5, 0, 0.5)),
    ("Sip-CalibrationDist", LENGTH, (-0.1, 0, 0.1)),
]


def admits(lo, hi, value):
    return (lo == "" or float(lo) <= value) and (hi == "" or value <= float(hi))


class BoundUnits(unittest.TestCase):
    def test_the_generator_gives_each_register_its_unit_and_range(self):
        for tag, units, values in BOUND:
            for fam in dt.FAMILIES:
                typ, _, lo, hi, unit, _ = md.describe(tag, set(), fam)
                with self.subTest(tag=tag, family=fam):
                    self.assertIn(unit, units)
                    for v in values:
                        self.assertTrue(admits(lo, hi, v), "%s..%s refuses %g" % (lo, hi, v))

    def test_every_shipped_description_agrees(self):
        wanted = {tag: (units, values) for tag, units, values in BOUND}
        seen = set()
        for fam, versions in dt.descriptions(DATA).items():
            for ver, d in versions.items():
                for kind in ("IREG", "HREG"):
                    for n in range(int(d.ini[kind].get("%s_Num" % (
                            "IReg" if kind == "IREG" else "HReg"), "0"))):
                        f = d.ini[kind]["%s_Entry%d" % (kind, n)].split(",")
                        if f[1] not in wanted:
                            continue
                        seen.add(f[1])
                        units, values = wanted[f[1]]
                        unit = f[4] if kind == "IREG" else f[7]
                        with self.subTest(description=d.path, tag=f[1]):
                            self.assertIn(unit, units)
                            if kind == "HREG":
                                for v in values:
                                    self.assertTrue(admits(f[5], f[6], v),
                                                    "%s..%s refuses %g" % (f[5], f[6], v))
        # The table names registers the descriptions have.
        self.assertEqual(set(wanted) - seen, set())


if __name__ == "__main__":
    unittest.main()
