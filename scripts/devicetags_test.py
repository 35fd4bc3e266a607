#!/usr/bin/env python3
"""The option-bit check on small trees: which option bits of the code a family's descriptions
must name."""
import os
import unittest

import devicetags
from treecase import TreeCase

CODE = '''
const OptionBit kOptionBits[] = {
    {"DevInfo-DeviceSWSupport2.StrapTable", "YSL,BSK", &cls_VIDevice::SetStrappingTableEnabled},
    // {"DevInfo-DeviceSWSupport2.Commented", "YSL", nullptr},
    {"Standard-DeviceStatus.Write_Protected_Jumper", "KLT", &cls_VIDevice::SetX},
};
const char* kOther[] = {"DevInfo-DeviceSWSupport2.NotAnOption", "YSL"};
'''


def description(bits):
    lines = ["[IREG]",
             "IREG_Entry0=0,DevInfo-DeviceSWSupport2,3000,Bitfield,,DevInfo-DeviceSWSupport2",
             "IREG_Entry1=0,Standard-DeviceStatus,3002,SBT,,Standard-DeviceStatus", "IReg_Num=2",
             "", "[IREG_Bitfield:DevInfo-DeviceSWSupport2]"]
    lines += ["Bitfield_Entry%d=%s,%d" % (i, b, i) for i, b in enumerate(bits)]
    lines += ["", "[IREG_SBT:Standard-DeviceStatus]", "SBT_Entry0=Write_Protected_Jumper,5", ""]
    return "\n".join(lines)


class OptionBits(TreeCase):
    prefix = "devicetags-"

    def faults(self, files):
        root = self.tree(dict(files, **{"gdx/model/lockstate.cpp": CODE}))
        return devicetags.option_faults(root, devicetags.descriptions(os.path.join(root, "data")))

    def test_collects_the_rows_of_the_option_tables_only(self):
        root = self.tree({"gdx/model/lockstate.cpp": CODE})
        self.assertEqual([(r, b, f) for r, b, f, _ in devicetags.options(root)],
                         [("DevInfo-DeviceSWSupport2", "StrapTable", ["YSL", "BSK"]),
                          ("Standard-DeviceStatus", "Write_Protected_Jumper", ["KLT"])])

    def test_every_family_of_a_row_has_a_description_naming_the_bit(self):
        cases = [
            # descriptions, faults (family, bit)
            ({"ysl2A0.ini": ["StrapTable"], "bsk2A0.ini": ["StrapTable"],
              "klt2A0.ini": []}, []),
            # One version of the family is enough.
            ({"ysl2A0.ini": ["Active"], "ysl2B8.ini": ["StrapTable"], "bsk2A0.ini": ["straptable"],
              "klt2A0.ini": []}, []),
            ({"ysl2A0.ini": ["StrapTable"], "bsk2A0.ini": ["Active"], "klt2A0.ini": []},
             [("BSK", "StrapTable")]),
            ({"ysl2A0.ini": ["StrapTable"], "bsk2A0.ini": ["StrapTable"]},
             [("KLT", "Write_Protected_Jumper")]),
        ]
        for files, want in cases:
            with self.subTest(files=sorted(files)):
                faults = self.faults({"data/" + n: description(b) for n, b in files.items()})
                got = sorted((f.split(": ")[1], f.split(" the bit ")[1].split(" ")[0])
                             for f in faults)
                self.assertEqual(got, sorted(want), faults)


if __name__ == "__main__":
    unittest.main()
