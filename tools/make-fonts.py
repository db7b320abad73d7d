#!/usr/bin/env python3
"""Builds the six interface font files from the packaged variable fonts.

usage: make-fonts.py NODE_MODULES OUT_DIR

Inter: static TrueType instances of inter-ui's InterVariable.woff2
(400/500/600 at optical size 18, 700/800 at optical size 24), version 4.001.
Caveat: the latin wght WOFF2 of @fontsource-variable/caveat decompressed to TrueType
(variable, weight 400-700), version 2.000.
"""
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

INTER = [
    # file, weight, optical size, style name
    ("Inter-Regular.ttf", 400, 18, "Regular"),
    ("Inter-Medium.ttf", 500, 18, "Medium"),
    ("Inter-SemiBold.ttf", 600, 18, "SemiBold"),
    ("Inter-Bold.ttf", 700, 24, "Bold"),
    ("Inter-ExtraBold.ttf", 800, 24, "ExtraBold"),
]
INTER_VERSION = 4.001
CAVEAT_FILE = "Caveat-VariableFont_wght.ttf"


def save(font, path):
    # Keep head.modified from the source font: fontTools would otherwise stamp the
    # time of saving, and two builds of one commit would give different files.
    font.recalcTimestamp = False
    font.save(path)


def set_name(font, name_id, text):
    font["name"].setName(text, name_id, 3, 1, 0x409)
    font["name"].setName(text, name_id, 1, 0, 0)


def build_inter(src, out_dir):
    for file_name, weight, opsz, style in INTER:
        font = TTFont(src)
        font = instancer.instantiateVariableFont(font, {"wght": weight, "opsz": opsz})
        font.flavor = None
        ribbi = style in ("Regular", "Bold")
        name = font["name"]
        for rec in list(name.names):
            if rec.nameID in (1, 2, 3, 4, 5, 6, 16, 17, 25) or rec.nameID >= 256:
                name.removeNames(nameID=rec.nameID)
        set_name(font, 1, "Inter" if ribbi else f"Inter {style}")
        set_name(font, 2, style if ribbi else "Regular")
        set_name(font, 3, f"{INTER_VERSION:.3f};RSMS;Inter-{style}")
        set_name(font, 4, f"Inter {style}")
        set_name(font, 5, f"Version {INTER_VERSION:.3f}")
        set_name(font, 6, f"Inter-{style}")
        if not ribbi:
            set_name(font, 16, "Inter")
            set_name(font, 17, style)
        for table in ("STAT",):
            if table in font:
                del font[table]
        font["head"].fontRevision = INTER_VERSION
        os2 = font["OS/2"]
        os2.usWeightClass = weight
        # fsSelection: bit 0 italic, bit 5 bold, bit 6 regular
        os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0x20 if style == "Bold" else 0x40 if style == "Regular" else 0)
        font["head"].macStyle = 1 if style == "Bold" else 0
        save(font, os.path.join(out_dir, file_name))


def build_caveat(src, out_dir):
    font = TTFont(src)
    font.flavor = None
    save(font, os.path.join(out_dir, CAVEAT_FILE))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    modules, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    build_inter(os.path.join(modules, "inter-ui", "variable", "InterVariable.woff2"), out_dir)
    build_caveat(os.path.join(modules, "@fontsource-variable", "caveat", "files", "caveat-latin-wght-normal.woff2"), out_dir)


if __name__ == "__main__":
    main()
