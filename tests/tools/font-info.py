#!/usr/bin/env python3
"""Prints, as JSON, what the font tests check of each staged font file."""
import json
import sys

from fontTools.ttLib import TTFont

out = {}
for path in sys.argv[1:]:
    with open(path, "rb") as fh:
        signature = fh.read(4).hex()
    font = TTFont(path)
    cmap = font.getBestCmap() or {}
    out[path] = {
        "signature": signature,
        "hasGlyf": "glyf" in font,
        "version": font["name"].getDebugName(5),
        "family": font["name"].getDebugName(1),
        "typoFamily": font["name"].getDebugName(16),
        "weightClass": font["OS/2"].usWeightClass,
        "axes": [[a.axisTag, a.minValue, a.maxValue] for a in font["fvar"].axes] if "fvar" in font else [],
        "codepoints": sorted(cmap.keys()),
    }
json.dump(out, sys.stdout)
