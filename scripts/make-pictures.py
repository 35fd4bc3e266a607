#!/usr/bin/env python3
"""Draws the schematic pictures the pages show (devices, antennas, probes, tanks, measurement
modes, alarm modes, the wizard's last steps) as small JPEG files in data/images/, the names the
pages load. Needs ImageMagick's convert.

  make-pictures.py [REPO]
  make-pictures.py --check REPO   every picture the code names is there (a name the code
                                  extends, such as "_Basic.jpg", as the end of one)
"""
import os
import re
import subprocess
import sys

INK, STEEL, LIQUID, GAS, MARK = "#303030", "#9aa4ae", "#6fa8dc", "#e8f0f8", "#c0392b"


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
            '<rect width="%d" height="%d" fill="white"/>%s</svg>' % (w, h, w, h, body))


def text(x, y, s, size=11, anchor="middle"):
    return ('<text x="%d" y="%d" font-family="sans-serif" font-size="%d" fill="%s" '
            'text-anchor="%s">%s</text>' % (x, y, size, INK, anchor, s))


def head(x, y):
    """The transmitter head on its flange at (x, y), the flange's middle."""
    return ('<rect x="%d" y="%d" width="40" height="26" rx="4" fill="%s" stroke="%s"/>'
            '<rect x="%d" y="%d" width="60" height="6" fill="%s" stroke="%s"/>' % (
                x - 20, y - 32, STEEL, INK, x - 30, y - 6, STEEL, INK))


ANTENNAS = {
    "Cone": lambda x, y: '<path d="M%d %d L%d %d L%d %d L%d %d Z" fill="%s" stroke="%s"/>' % (
        x - 8, y, x + 8, y, x + 24, y + 50, x - 24, y + 50, STEEL, INK),
    "Pipe": lambda x, y: '<rect x="%d" y="%d" width="24" height="120" fill="none" stroke="%s" ' \
        'stroke-width="3"/>' % (x - 12, y, INK),
    "Rod": lambda x, y: '<rect x="%d" y="%d" width="10" height="70" rx="5" fill="%s" ' \
        'stroke="%s"/>' % (x - 5, y, STEEL, INK),
    "Parabolic": lambda x, y: '<path d="M%d %d Q%d %d %d %d" fill="%s" stroke="%s"/>' % (
        x - 40, y + 30, x, y - 10, x + 40, y + 30, STEEL, INK),
    "ProcessSeal": lambda x, y: '<path d="M%d %d L%d %d L%d %d Z" fill="%s" stroke="%s"/>' % (
        x - 26, y, x + 26, y, x, y + 40, STEEL, INK),
    "PipeArrayFlanged": lambda x, y: '<rect x="%d" y="%d" width="50" height="16" fill="%s" ' \
        'stroke="%s"/><rect x="%d" y="%d" width="40" height="110" fill="none" stroke="%s" ' \
        'stroke-width="3"/>' % (x - 25, y, STEEL, INK, x - 20, y + 16, INK),
    "PipeArrayHatched": lambda x, y: '<rect x="%d" y="%d" width="50" height="30" fill="%s" ' \
        'stroke="%s"/><rect x="%d" y="%d" width="40" height="100" fill="none" stroke="%s" ' \
        'stroke-width="3"/>' % (x - 25, y, STEEL, INK, x - 20, y + 30, INK),
    "Rod100": lambda x, y: '<rect x="%d" y="%d" width="10" height="60" rx="5" fill="%s" ' \
        'stroke="%s"/>' % (x - 5, y, STEEL, INK),
    "Rod250": lambda x, y: '<rect x="%d" y="%d" width="10" height="90" rx="5" fill="%s" ' \
        'stroke="%s"/>' % (x - 5, y, STEEL, INK),
    "Rod_Short": lambda x, y: '<rect x="%d" y="%d" width="10" height="55" rx="5" fill="%s" ' \
        'stroke="%s"/>' % (x - 5, y, STEEL, INK),
    "Rod_Long": lambda x, y: '<rect x="%d" y="%d" width="10" height="95" rx="5" fill="%s" ' \
        'stroke="%s"/>' % (x - 5, y, STEEL, INK),
    "Userdefined": lambda x, y: '<rect x="%d" y="%d" width="40" height="50" fill="none" ' \
        'stroke="%s" stroke-dasharray="4,3"/>' % (x - 20, y, INK) + text(x, y + 30, "?", 16),
}


def antenna_picture(name):
    b = '<line x1="0" y1="40" x2="150" y2="40" stroke="%s" stroke-width="3"/>' % INK
    b += head(75, 40) + ANTENNAS[name](75, 40)
    # The hold-off mark: the flange's lower side.
    b += '<line x1="10" y1="40" x2="30" y2="40" stroke="%s" stroke-width="2"/>' % MARK
    return svg(150, 170, b)


def tank_outline(shape, bottom):
    """Path of the tank in a 200 x 300 picture; the top of the product space at y=40."""
    if shape == "HorizCyl":
        return '<rect x="20" y="80" width="160" height="140" rx="60" fill="%s" ' \
            'stroke="%s" stroke-width="3"/>' % (GAS, INK), 220
    if shape == "Spherical":
        return '<circle cx="100" cy="155" r="95" fill="%s" stroke="%s" stroke-width="3"/>' % (
            GAS, INK), 250
    rx = 0 if shape.startswith("Cubical") else 6
    floor = {"Flat": "L180 260 L20 260", "Dome": "Q100 300 20 260",
             "Cone": "L100 290 L20 260", "Inclined": "L180 270 L20 250"}[bottom]
    path = '<path d="M20 40 L180 40 L180 260 %s Z" fill="%s" stroke="%s" stroke-width="3" ' \
        'stroke-linejoin="round" rx="%d"/>' % (floor, GAS, INK, rx)
    return path, 280 if bottom == "Cone" else 260


def tank_picture(shape, bottom, advanced, pipe=False, mount=None):
    outline, floor = tank_outline(shape, bottom)
    b = outline
    level = 170
    b += '<rect x="23" y="%d" width="154" height="%d" fill="%s" opacity="0.8"/>' % (
        level, max(0, floor - level - 3), LIQUID) if shape not in ("HorizCyl", "Spherical") \
        else '<rect x="45" y="%d" width="110" height="40" fill="%s" opacity="0.8"/>' % (
            level, LIQUID)
    b += head(100, 40)
    if mount == "Bridle":
        b += '<rect x="150" y="40" width="20" height="220" fill="none" stroke="%s"/>' % INK
    elif mount == "Nozzle":
        b += '<rect x="85" y="20" width="30" height="20" fill="%s" stroke="%s"/>' % (STEEL, INK)
    if pipe:
        b += '<rect x="90" y="40" width="20" height="220" fill="none" stroke="%s" ' \
            'stroke-width="2"/>' % INK
    # The reference lines: R the tank height from the flange, G the offset, C the bottom.
    b += '<line x1="8" y1="40" x2="8" y2="%d" stroke="%s" stroke-width="2"/>' % (floor, MARK)
    b += '<line x1="100" y1="40" x2="100" y2="%d" stroke="%s" stroke-dasharray="4,3"/>' % (
        level, INK)
    if advanced:
        b += '<line x1="192" y1="%d" x2="192" y2="%d" stroke="%s" stroke-width="2"/>' % (
            level, floor, MARK)
        b += '<line x1="180" y1="30" x2="200" y2="30" stroke="%s"/>' % MARK
    return svg(200, 300, b)


PROBES = {
    "RigidTwin": '<rect x="88" y="40" width="6" height="210" fill="%s"/><rect x="106" y="40" '
                 'width="6" height="210" fill="%s"/>' % (STEEL, STEEL),
    "FlexTwin": '<path d="M91 40 Q86 150 91 250 M109 40 Q114 150 109 250" stroke="%s" '
                'stroke-width="4" fill="none"/>' % STEEL,
    "Coaxial": '<rect x="88" y="40" width="24" height="210" fill="none" stroke="%s" '
               'stroke-width="3"/><rect x="98" y="40" width="4" height="210" fill="%s"/>' % (
                   INK, STEEL),
    "Coaxial-Large": '<rect x="82" y="40" width="36" height="210" fill="none" stroke="%s" '
                     'stroke-width="3"/><rect x="98" y="40" width="4" height="210" fill="%s"/>' % (
                         INK, STEEL),
    "RigidSingle": '<rect x="97" y="40" width="6" height="210" fill="%s"/>' % STEEL,
    "FlexSingle": '<path d="M100 40 Q94 150 100 240" stroke="%s" stroke-width="4" fill="none"/>'
                  '<rect x="94" y="238" width="12" height="18" fill="%s"/>' % (STEEL, INK),
    "UserDefined": '<rect x="92" y="40" width="16" height="210" fill="none" stroke="%s" '
                   'stroke-dasharray="4,3"/>' % INK,
}


def probe_picture(name, unz):
    b = '<rect x="20" y="40" width="160" height="220" fill="%s" stroke="%s" stroke-width="3"/>' % (
        GAS, INK)
    b += '<rect x="23" y="180" width="154" height="77" fill="%s" opacity="0.8"/>' % LIQUID
    b += head(100, 40) + PROBES[name]
    if unz:  # the upper null zone below the flange
        b += '<rect x="23" y="43" width="154" height="20" fill="#f4c7c1"/>'
    return svg(200, 300, b)


def device_display(family, immersed=False):
    """The device display's tank, drawn in the frame of the tank control that shows it (4215 x
    5415 twips, 15 a pixel): the walls around the span the control fills with the product
    (800 to 3430 twips across, 920 to 5100 down), which the control draws itself."""
    del immersed  # the control draws the immersed probe's products too
    b = '<rect x="51" y="59" width="180" height="283" fill="%s" stroke="%s" stroke-width="3"/>' % (
        GAS, INK)
    b += head(141, 58)
    b += text(141, 356, family, 11)
    return svg(281, 361, b)


def mode_picture(mode):
    b = '<rect x="20" y="40" width="120" height="160" fill="%s" stroke="%s" stroke-width="3"/>' % (
        GAS, INK) + head(80, 40)
    b += '<rect x="77" y="40" width="6" height="150" fill="%s"/>' % STEEL
    if mode == "SolidLevel":
        b += '<path d="M23 197 L23 140 L80 110 L137 140 L137 197 Z" fill="#c8a165"/>'
    elif mode == "Submerged":
        b += '<rect x="23" y="43" width="114" height="154" fill="%s" opacity="0.8"/>' % LIQUID
    elif mode == "LevelInterface":
        b += '<rect x="23" y="110" width="114" height="40" fill="#f6d37a"/>'
        b += '<rect x="23" y="150" width="114" height="47" fill="%s" opacity="0.9"/>' % LIQUID
    else:
        b += '<rect x="23" y="120" width="114" height="77" fill="%s" opacity="0.8"/>' % LIQUID
    return svg(160, 220, b)


def volume_picture(shape):
    body = {
        "Spherical": '<circle cx="80" cy="90" r="60" fill="%s" stroke="%s" stroke-width="3"/>',
        "VertCylinder": '<rect x="40" y="20" width="80" height="140" rx="4" fill="%s" '
                        'stroke="%s" stroke-width="3"/>',
        "HorizCylinder": '<rect x="15" y="50" width="130" height="80" rx="40" fill="%s" '
                         'stroke="%s" stroke-width="3"/>',
        "VertBullet": '<path d="M40 50 Q80 0 120 50 L120 130 Q80 180 40 130 Z" fill="%s" '
                      'stroke="%s" stroke-width="3"/>',
        "HorizBullet": '<path d="M40 50 L120 50 Q160 90 120 130 L40 130 Q0 90 40 50 Z" '
                       'fill="%s" stroke="%s" stroke-width="3"/>',
    }[shape] % (GAS, INK)
    b = body + '<line x1="10" y1="170" x2="150" y2="170" stroke="%s" stroke-width="2"/>' % MARK
    return svg(160, 180, b)


def alarm_picture(mode):
    """The loop current over time: measuring, then the alarm the mode drives."""
    levels = {"High": 20, "Low": 135, "Freeze": 80, "None": 80}
    b = '<line x1="20" y1="10" x2="20" y2="150" stroke="%s"/>' % INK
    b += '<line x1="20" y1="150" x2="190" y2="150" stroke="%s"/>' % INK
    if mode == "Default":
        # The mode is not known: the loop current while it measures, no alarm drawn.
        b += '<polyline points="20,100 60,90 90,80 190,70" fill="none" stroke="%s" ' \
            'stroke-width="3"/>' % LIQUID
        return svg(200, 180, b)
    end = levels[mode] if mode != "None" else 60
    color = MARK if mode != "None" else LIQUID
    points = [(20, 100), (60, 90), (90, 80), (90 if mode != "None" else 130, end), (190, end)]
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        b += '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="3"/>' % (
            x1, y1, x2, y2, color)
    b += text(150, 170, mode, 12)
    return svg(200, 180, b)


def finish_picture(area):
    """The finish step's pointer to a further page: what the page holds, not a done step."""
    if area == "General":  # the device's tag plate
        b = '<rect x="25" y="40" width="110" height="80" rx="8" fill="%s" stroke="%s" ' \
            'stroke-width="3"/><circle cx="42" cy="80" r="6" fill="white" stroke="%s"/>' % (
                GAS, INK, INK)
        for y, w in ((62, 70), (80, 56), (98, 64)):
            b += '<line x1="58" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="5"/>' % (
                y, 58 + w, y, INK)
    elif area == "Tank":
        b = '<rect x="40" y="38" width="80" height="100" fill="%s" stroke="%s" ' \
            'stroke-width="3"/><rect x="43" y="90" width="74" height="45" fill="%s"/>' % (
                GAS, INK, LIQUID) + head(80, 38)
    elif area == "Output":  # the loop current over the level
        b = '<line x1="30" y1="25" x2="30" y2="135" stroke="%s" stroke-width="3"/>' \
            '<line x1="30" y1="135" x2="140" y2="135" stroke="%s" stroke-width="3"/>' % (
                INK, INK)
        b += '<line x1="30" y1="115" x2="130" y2="40" stroke="%s" stroke-width="6"/>' % MARK
    elif area == "EchoCurve":  # an echo curve, its peak above the threshold
        b = '<line x1="20" y1="135" x2="145" y2="135" stroke="%s" stroke-width="3"/>' % INK
        b += '<line x1="20" y1="95" x2="145" y2="95" stroke="%s" stroke-width="2" ' \
             'stroke-dasharray="6,4"/>' % MARK
        b += '<path d="M20 120 L50 115 L70 125 L85 40 L100 125 L120 118 L145 122" fill="none" ' \
             'stroke="%s" stroke-width="4"/>' % INK
    else:  # Advanced: the settings' sliders
        b = ''
        for y, x in ((50, 100), (80, 55), (110, 85)):
            b += '<line x1="25" y1="%d" x2="135" y2="%d" stroke="%s" stroke-width="4"/>' % (
                y, y, INK)
            b += '<rect x="%d" y="%d" width="14" height="24" rx="3" fill="%s" stroke="%s"/>' % (
                x - 7, y - 12, STEEL, INK)
    return svg(160, 160, b)


def probe_angle():
    b = '<rect x="20" y="40" width="160" height="220" fill="%s" stroke="%s" stroke-width="3"/>' % (
        GAS, INK) + head(100, 40)
    b += '<line x1="100" y1="40" x2="150" y2="250" stroke="%s" stroke-width="5"/>' % STEEL
    b += '<line x1="100" y1="40" x2="100" y2="250" stroke="%s" stroke-dasharray="4,3"/>' % INK
    b += '<path d="M100 120 Q112 122 119 117" fill="none" stroke="%s" stroke-width="2"/>' % MARK
    return svg(200, 300, b)


def verify_picture(step):
    """The level verification's steps: the reported level, the hand-measured one, the offset."""
    b = '<rect x="20" y="40" width="160" height="240" fill="%s" stroke="%s" stroke-width="3"/>' % (
        GAS, INK) + head(100, 40)
    b += '<rect x="97" y="40" width="6" height="230" fill="%s"/>' % STEEL
    b += '<rect x="23" y="150" width="154" height="127" fill="%s" opacity="0.8"/>' % LIQUID
    b += '<line x1="15" y1="150" x2="60" y2="150" stroke="%s" stroke-width="2"/>' % INK
    b += text(40, 145, "reported", 10)
    if step in ("Reported_Actual", "Offset"):
        b += '<line x1="140" y1="162" x2="185" y2="162" stroke="%s" stroke-width="2"/>' % MARK
        b += text(160, 176, "actual", 10)
    if step == "Offset":
        b += '<line x1="150" y1="150" x2="150" y2="162" stroke="%s" stroke-width="3"/>' % MARK
    return svg(200, 300, b)


def pictures():
    out = {}
    for name in ANTENNAS:
        for prefix in ("", "YsoldeBrask_", "Kelt_"):
            out["%sAntenna-%s.jpg" % (prefix, name)] = antenna_picture(name)
    shapes = [("VertCyl-%s" % b, "VertCyl", b) for b in ("Flat", "Dome", "Cone", "Inclined")]
    shapes += [("Cubical-%s" % b, "Cubical", b) for b in ("Flat", "Dome", "Cone", "Inclined")]
    shapes += [("HorizCyl", "HorizCyl", "Flat"), ("Spherical", "Spherical", "Flat")]
    for family in ("YsoldeBrask", "Kelt", "Vorn"):
        for part, shape, bottom in shapes:
            for adv in ("Basic", "Advanced"):
                out["%s_%s_%s.jpg" % (family, part, adv)] = tank_picture(shape, bottom,
                                                                       adv == "Advanced")
        for adv in ("Basic", "Advanced"):
            out["%s_TankPipe_%s.jpg" % (family, adv)] = tank_picture("VertCyl", "Flat",
                                                                    adv == "Advanced", pipe=True)
    for mount in ("Direct", "Bridle", "Nozzle"):
        for adv in ("Basic", "Advanced"):
            out["Vorn_Cubical-Flat-%s_%s.jpg" % (mount, adv)] = tank_picture(
                "Cubical", "Flat", adv == "Advanced", mount=mount)
    for probe in PROBES:
        out["Vorn_Probe-%s.jpg" % probe] = probe_picture(probe, False)
        out["Vorn_Probe-%s_noUNZ.jpg" % probe] = probe_picture(probe, True)
    out["ProbeAngle.jpg"] = probe_angle()
    for shape in ("Spherical", "VertCylinder", "HorizCylinder", "VertBullet", "HorizBullet"):
        out["VCM_%s.jpg" % shape] = volume_picture(shape)
    out["VCM_VertCylinder_YsoldeBrask.jpg"] = volume_picture("VertCylinder")
    out["YsoldeBrask_DeviceDisplayLevel.jpg"] = device_display("Ysolde / Brask")
    out["Kelt_DeviceDisplayLevel.jpg"] = device_display("Kelt")
    out["Vorn_DeviceDisplayLevel.jpg"] = device_display("Vorn")
    out["Vorn_DeviceDisplayLevelImmersed.jpg"] = device_display("Vorn", immersed=True)
    for mode in ("High", "Low", "Freeze", "None"):
        out["AlarmMode_%s.jpg" % mode] = alarm_picture(mode)
        out["AlarmMode_%s_Kelt.jpg" % mode] = alarm_picture(mode)
    # What the output page shows where it cannot picture the mode.
    out["AlarmMode_Default.jpg"] = alarm_picture("Default")
    for area in ("General", "Tank", "Output", "EchoCurve", "Advanced"):
        out["Finish_%s.jpg" % area] = finish_picture(area)
    for mode in ("LiquidLevel", "SolidLevel", "Submerged", "LevelInterface"):
        out["Vorn_MeasMode_%s.jpg" % mode] = mode_picture(mode)
    for step in ("Reported_Actual", "Offset", "Reported"):
        out["Vorn_%s.jpg" % step] = verify_picture(step)
    return out


def check(root):
    folder = os.path.join(root, "data", "images")
    have = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    faults = ["%s is not drawn" % n for n in sorted(set(pictures()) - have)]
    for base, dirs, files in os.walk(os.path.join(root, "gdx")):
        dirs[:] = [d for d in dirs if d not in ("tests", "fuzz")]
        for f in files:
            if not f.endswith((".cpp", ".h")):
                continue
            path = os.path.join(base, f)
            for m in re.finditer(r'"([^"\\]*\.(?:jpg|bmp|png|gif))"', open(path).read()):
                name = m.group(1)
                if not any(h == name or h.endswith(name) for h in have):
                    faults.append("%s: %s has no picture" % (os.path.relpath(path, root), name))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        return check(argv[2])
    root = argv[1] if len(argv) > 1 else "."
    folder = os.path.join(root, "data", "images")
    os.makedirs(folder, exist_ok=True)
    for name, picture in sorted(pictures().items()):
        subprocess.run(["convert", "-quality", "60", "-strip", "svg:-",
                        os.path.join(folder, name)], input=picture.encode(), check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
