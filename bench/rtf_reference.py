#!/usr/bin/env python3
# The reference for BM_ExportToDocument: a plain RTF writer for the same protocol (benchtables.h).
# Run: /usr/bin/time -v python3 bench/rtf_reference.py 100000 /tmp/p.rtf
import sys
rows, path = int(sys.argv[1]), sys.argv[2]
clock = lambda s: "%02d:%02d:%02d" % (s % 86400 // 3600, s % 3600 // 60, s % 60)
dur = lambda s: "%d:%02d" % (s // 60, s % 60)
esc = lambda t: t.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}")
cellx = "".join("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                "\\clbrdrr\\brdrs\\brdrw10\\cellx%d" % (1300 * (c + 1)) for c in range(7))
head = "\\trowd\\trgaph70\\trleft0" + cellx + "\n\\pard\\plain\\intbl "
table = [["Nr.", "Start", "Erreichen", "Verlassen", "Zeit 1", "Zeit 2", "Gesamtzeit"]]
for r in range(rows):
    t1, t2 = 20 + r % 97, 15 + r % 61
    table.append([str(r + 1), clock(r * 20), clock(r * 20 + t1), clock(r * 20 + t1 + t2),
                  dur(t1), dur(t2), dur(t1 + t2)])
with open(path, "w", encoding="ascii") as f:
    f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n\\pard\\plain 2005-06-19\\par\n\\pard\\plain \\par\n")
    for row in table:
        f.write(head + "".join(esc(c) + "\\cell " for c in row) + "\\row\n")
    f.write("\\pard\\plain\n}\n")
