#!/usr/bin/env python3
"""The folders of src/ are layers: a file includes only files of its own
folder or of a lower layer, and no room (a header with its source) of a
folder includes itself back through others. Prints every include that
breaks this, and fails then.

    python3 tests/layers_test.py SRC_DIR
"""
import os
import re
import sys

# Lowest first; folders of one layer do not include each other.
RETEGEK = [["alap"], ["cella", "text_split"], ["gepezet"], ["tabla"], ["kb_file", "szabaly"],
         ["ellenorzes", "sql"], ["programok"]]
SZINT = {mappa: i for i, sor in enumerate(RETEGEK) for mappa in sor}


def main():
    src = sys.argv[1]
    hibak = []
    szobak = {}  # room ("folder/name") -> rooms it includes
    for gyoker, _, fajlok in os.walk(src):
        for fajl in sorted(fajlok):
            if not fajl.endswith((".h", ".cpp")):
                continue
            ut = os.path.relpath(os.path.join(gyoker, fajl), src)
            mappa = ut.split(os.sep)[0]
            if mappa not in SZINT:
                hibak.append(f"{ut}: folder {mappa} has no layer")
                continue
            szoba = os.path.splitext(ut)[0]
            kimeno = szobak.setdefault(szoba, set())
            with open(os.path.join(gyoker, fajl), encoding="utf-8") as f:
                for n, sor in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', sor)
                    if not m:
                        continue
                    cel = m.group(1)
                    cel_mappa = cel.split("/")[0]
                    if cel_mappa not in SZINT:
                        hibak.append(f"{ut}:{n}: includes {cel}, outside the layers")
                    elif cel_mappa != mappa and SZINT[cel_mappa] >= SZINT[mappa]:
                        hibak.append(f"{ut}:{n}: {mappa} includes {cel}, not below it")
                    cel_szoba = os.path.splitext(cel)[0]
                    if cel_szoba != szoba:
                        kimeno.add(cel_szoba)
    # Circles among rooms, by depth-first search.
    allapot = {}

    def bejar(szoba, ut):
        allapot[szoba] = 1
        ut.append(szoba)
        for cel in sorted(szobak.get(szoba, ())):
            if allapot.get(cel) == 1:
                hibak.append("circle: " + " -> ".join(ut[ut.index(cel):] + [cel]))
            elif cel not in allapot:
                bejar(cel, ut)
        ut.pop()
        allapot[szoba] = 2

    for szoba in sorted(szobak):
        if szoba not in allapot:
            bejar(szoba, [])
    for h in hibak:
        print(h)
    return 1 if hibak else 0


if __name__ == "__main__":
    sys.exit(main())
