#!/usr/bin/env bash
# The first stage of the planted-links test: what another user of a shared
# folder may leave in it before rvhost writes there. FOLDER gets a file
# "victim" and, for each file the test has rvhost write, Unix symbolic links
# to the victim under the names a temporary file beside it once had,
# "<target>.tmp<process id>" for 5,000 process ids; and a target that is
# itself a link to the victim, one that is a link to a folder, and a dangling
# one. The next stage runs rvhost under Wine and checks that the victim is
# untouched and every link is still there.
set -euo pipefail
folder="$1"
rm -rf "$folder"
mkdir -p "$folder/subdir"
python3 - "$folder" <<'PYTHON'
import os, sys
folder = sys.argv[1]
with open(os.path.join(folder, "victim"), "w") as victim:
    victim.write("precious: no one may write this file through a link\n")
for target in ("page.png", "project.rvp", "page.emf", "printed.ps"):
    for pid in range(0, 20000, 4):
        os.symlink("victim", os.path.join(folder, "%s.tmp%d" % (target, pid)))
os.symlink("victim", os.path.join(folder, "linked.png"))
os.symlink("subdir", os.path.join(folder, "folder_link.png"))
os.symlink("nowhere", os.path.join(folder, "dangling.png"))
PYTHON
echo "planted $(find "$folder" -type l | wc -l) links in $folder"
