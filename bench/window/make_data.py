"""Deterministic data for the window benchmark, made once under a folder:
  tree/   five folders of a few MB each, then `big` with 3,000 sub-folders (a file in every tenth)
  dupes/  450 groups of identical files (2 to 4 copies, about 100 KB each) in 20 folders
  wide/   300,000 small folders, so that a warm scan still runs when it is stopped 600 ms in
    make_data.py <folder>
"""
import os
import random
import shutil
import sys

# Bumped when a data set changes, so that an older one under the same folder is made anew.
VERSIONS = {"tree": "v1", "dupes": "v1", "wide": "v5"}


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_tree(root):
    for i in range(5):
        folder = os.path.join(root, f"folder-{i + 1}")
        os.makedirs(folder)
        write(os.path.join(folder, "data.bin"), b"t" * ((8 - i) * 1024 * 1024))
        for j in range(3):
            os.makedirs(os.path.join(folder, f"sub-{j}"))
            write(os.path.join(folder, f"sub-{j}", "note.txt"), b"n" * 100)
    big = os.path.join(root, "big")
    for i in range(3000):
        child = os.path.join(big, f"child-{i:04d}")
        os.makedirs(child)
        if i % 10 == 0:
            write(os.path.join(child, "file.bin"), b"b" * (1 + i % 7) * 1024)


def make_dupes(root):
    rng = random.Random(1234)
    for g in range(450):
        size = 100_000 + 37 * g
        block = rng.randbytes(4096)
        content = (block * (size // 4096 + 1))[:size]
        copies = 2 + g % 3
        for c in range(copies):
            folder = os.path.join(root, f"place-{(g + 7 * c) % 20:02d}")
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, f"group-{g:03d}-copy-{c}.bin")
            write(path, content)
            stamp = 1_600_000_000 + g * 1000 + c * 10
            os.utime(path, (stamp, stamp))


def make_wide(root, tops=1000, subs=300, files=2):
    for t in range(tops):
        for s in range(subs):
            folder = os.path.join(root, f"top-{t:03d}", f"sub-{s:03d}")
            os.makedirs(folder)
            for f in range(files):
                write(os.path.join(folder, f"f{f}.txt"), b"w" * (1 + (t + s + f) % 200))


def main():
    base = sys.argv[1]
    for name, make in (("tree", make_tree), ("dupes", make_dupes), ("wide", make_wide)):
        done = os.path.join(base, f"{name}.{VERSIONS[name]}.done")
        if os.path.exists(done):
            continue
        folder = os.path.join(base, "data", name)
        if os.path.exists(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        print(f"making {folder}", file=sys.stderr)
        make(folder)
        write(done, b"")


if __name__ == "__main__":
    main()
