#!/usr/bin/env bash
# Rebuilds the font subsets the client bundles, with their licence texts.
#
#   tools/fonts/make-subsets.sh [OUTDIR]      (default: src/client/Assets/Fonts)
#
# Sources are Debian packages:
#   fonts-inter     Inter Regular, SemiBold and Bold, cut down to Latin-1 and
#                   common punctuation. Kerning and the other default OpenType
#                   features stay, so do the CFF hints.
#   fonts-noto-cjk  Noto Sans CJK SC Regular, cut down to exactly the Chinese
#                   strings the client shows plus digits and '.', renamed
#                   "Korvane CJK" so it can be asked for by name without
#                   clashing with a full Noto Sans CJK installed on the system.
# Needs python3 with fontTools (python3-fonttools; pyftsubset itself comes with
# the fonttools package, but `python3 -m fontTools.subset` is used if it is
# missing). Running it twice gives the same bytes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here/../../src/client/Assets/Fonts}

inter_dir=${INTER_DIR:-/usr/share/fonts/opentype/inter}
inter_doc=${INTER_COPYRIGHT:-/usr/share/doc/fonts-inter/copyright}
noto_ttc=${NOTO_CJK_TTC:-/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc}
noto_doc=${NOTO_CJK_COPYRIGHT:-/usr/share/doc/fonts-noto-cjk/copyright}
noto_face="Noto Sans CJK SC"

# Every Chinese string the client shows. Keep in step with the UI texts.
cjk_texts=(
    "更新完成"
    "已更新到最新版本，版本号："
)
# The version number after the colon is drawn in the same face.
cjk_extra="0123456789."

# Basic Latin, Latin-1, and the punctuation and symbols UI text tends to
# need: dashes, curly quotes, bullet, ellipsis, thin and narrow no-break
# spaces (number formatting), per mille, primes, guillemets, euro, trade
# mark, arrows, minus and comparison signs. U+FF1A (fullwidth colon) is not
# in Inter; it comes from the CJK subset.
inter_unicodes="U+0020-007E,U+00A0-00FF,U+0131,U+0152-0153,U+0160-0161,U+0178,U+017D-017E,\
U+02C6,U+02DA,U+02DC,U+2007-200B,U+2010-2027,U+202F,U+2030,U+2032-2033,U+2039-203A,U+2044,\
U+20AC,U+2122,U+2190-2193,U+2212,U+2248,U+2260,U+2264-2265"
inter_weights=(Regular SemiBold Bold)

die() { echo "make-subsets: $*" >&2; exit 1; }

python=""
for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c 'import fontTools' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[[ -n $python ]] || die "needs python3 with fontTools (apt-get install python3-fonttools)"
if command -v pyftsubset >/dev/null; then
    subset=(pyftsubset)
else
    subset=("$python" -m fontTools.subset)
fi

for f in "$noto_ttc" "$noto_doc" "$inter_doc"; do
    [[ -r $f ]] || die "missing $f (apt-get install fonts-inter fonts-noto-cjk)"
done
mkdir -p "$out"

# Options shared by every subset: keep the English name records except the
# long description (so the family and style names, copyright, trade mark,
# designer, licence and its URL stay), and keep the hints. (Debian's Inter
# carries alignment zones but no per-glyph stems; Noto CJK has both.)
common=(--name-IDs=0,1,2,3,4,5,6,7,8,9,11,12,13,14,16,17 --hinting --notdef-outline --recommended-glyphs)

for weight in "${inter_weights[@]}"; do
    src=$inter_dir/Inter-$weight.otf
    [[ -r $src ]] || die "missing $src (apt-get install fonts-inter)"
    # Default OpenType features (kerning, ligatures, contextual forms) plus
    # tabular figures for numbers that change in place.
    "${subset[@]}" "$src" "${common[@]}" --layout-features+=tnum --unicodes="$inter_unicodes" \
        --output-file="$out/Inter-$weight.otf"
done

cjk_text="$(printf '%s' "${cjk_texts[@]}")$cjk_extra"
cjk_out=$out/KorvaneCJK-Regular.otf
face_index=$("$python" - "$noto_ttc" "$noto_face" <<'PY'
import sys
from fontTools.ttLib import TTCollection
for i, font in enumerate(TTCollection(sys.argv[1]).fonts):
    if font["name"].getDebugName(1) == sys.argv[2]:
        print(i)
        break
else:
    sys.exit(f"no face named {sys.argv[2]!r} in {sys.argv[1]}")
PY
)
# Horizontal text only: no vertical metrics or forms, no alternates for
# other regions (they would pull in Japanese, Korean and traditional
# glyphs), just kerning.
"${subset[@]}" "$noto_ttc" --font-number="$face_index" "${common[@]}" --text="$cjk_text" \
    --layout-features=kern --drop-tables+=vhea,vmtx,VORG,BASE \
    --output-file="$cjk_out"

# Rename the CJK subset and check that every character it was cut for is
# really in it.
"$python" - "$cjk_out" "$cjk_text" <<'PY'
import sys
from fontTools.ttLib import TTFont

path, text = sys.argv[1], sys.argv[2]
font = TTFont(path, recalcTimestamp=False)
source_id = font["name"].getDebugName(3)
names = {
    1: "Korvane CJK",
    2: "Regular",
    3: f"KorvaneCJK-Regular;subset of {source_id}",
    4: "Korvane CJK Regular",
    6: "KorvaneCJK-Regular",
}
table = font["name"]
table.names = [n for n in table.names if n.nameID not in (16, 17, 21, 22)]
for name_id, value in names.items():
    table.removeNames(nameID=name_id)
    table.setName(value, name_id, 3, 1, 0x409)
cff = font["CFF "].cff
cff.fontNames = [names[6]]
top = cff.topDictIndex[0]
top.FullName = names[4]
top.FamilyName = names[1]

cmap = font.getBestCmap()
missing = sorted({c for c in text if ord(c) not in cmap})
if missing:
    sys.exit(f"{path}: no glyph for {' '.join(missing)}")
font.save(path)
PY

# Licence texts: the copyright lines from each font, then the OFL 1.1 text
# as Debian ships it with fonts-noto-cjk (the same licence covers Inter).
"$python" - "$noto_doc" "$out" "$inter_dir/Inter-Regular.otf" "$noto_ttc" "$face_index" <<'PY'
import sys
from pathlib import Path
from fontTools.ttLib import TTFont

doc, out, inter, noto, index = sys.argv[1:6]

def ofl_text(copyright_file):
    lines = Path(copyright_file).read_text(encoding="utf-8").splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("License: SIL-1.1") and i > 0
                 and not lines[i - 1].startswith("Copyright"))
    body = []
    for line in lines[start + 1:]:
        if line and not line.startswith(" "):
            break
        body.append("" if line.strip() == "." else line[1:])
    while body and not body[-1].strip():
        body.pop()
    return "\n".join(body) + "\n"

ofl = ofl_text(doc)

def notice(font_path, number=-1):
    font = TTFont(font_path, fontNumber=number) if number >= 0 else TTFont(font_path)
    name = font["name"]
    return [name.getDebugName(i) for i in (0, 7) if name.getDebugName(i)]

inter_lines = notice(inter) + [
    "",
    "Inter-Regular.otf, Inter-SemiBold.otf and Inter-Bold.otf are subsets of",
    "the Inter fonts (Latin-1 and common punctuation only). Source:",
    "https://github.com/rsms/inter",
]
noto_lines = notice(noto, int(index)) + [
    "",
    "KorvaneCJK-Regular.otf is a subset of Noto Sans CJK SC Regular holding",
    "only the characters the Korvane Client shows, renamed \"Korvane CJK\".",
    "Source: https://github.com/googlefonts/noto-cjk",
]
for file_name, lines in (("LICENSE-Inter.txt", inter_lines), ("LICENSE-NotoSansCJK.txt", noto_lines)):
    Path(out, file_name).write_text("\n".join(lines) + "\n\n" + ofl, encoding="utf-8")
PY

ls -l "$out"
