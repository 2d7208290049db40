#!/usr/bin/env bash
# The Uninstaller's list on a generated desktop-sized system: 2,000 Debian packages (file lists
# of realistic size), 100 launchers owned by 90 of them, 15 Flatpak apps (system and user) and a
# few leftover folders. Each timed call reads everything afresh, as list_apps does; the goal is
# well under a second. Peers: dpkg's own queries on the same database (--admindir), which a
# script would need for the same list: the status fields of every package (-W) and the owners of
# the launchers (-S, which reads every file list).
# Environment: BENCH_DIR (data, reused when present), RUNS (timed calls, default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-apps}
RUNS=${RUNS:-15}
build=$repo/build/bench-apps
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_SHELL=OFF >/dev/null
cmake --build "$build" --target apps_bench -j4 >/dev/null

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
root=$BENCH_DIR/root
home=$BENCH_DIR/home
if [[ ! -f $BENCH_DIR/data.done ]]; then
  rm -rf "$root" "$home"
  python3 - "$root" "$home" <<'PY'
import os, sys
root, home = sys.argv[1], sys.argv[2]
dpkg = f"{root}/var/lib/dpkg"
os.makedirs(f"{dpkg}/info")
apps = f"{root}/usr/share/applications"
os.makedirs(apps)
status = []
for i in range(2000):
    name = f"pkg{i:04d}"
    launchers = []
    if i % 22 == 0 and i < 22 * 90:
        launchers = [f"{name}.desktop"] + ([f"{name}-extra.desktop"] if i % 9 == 0 else [])
    status.append(
        f"Package: {name}\nStatus: install ok installed\nPriority: optional\nSection: misc\n"
        f"Installed-Size: {(i * 7919) % 90000 + 100}\nMaintainer: Packagers <p@example.org>\n"
        f"Architecture: amd64\nVersion: {i % 7}.{i % 13}-{i % 3}\n"
        f"Depends: libc6 (>= 2.34), libfoo{i % 50} (>= 1.0)\n"
        f"Description: generated package {i}\n" + "".join(f" line {k} of the long description\n" for k in range(8)))
    lines = ["/.", "/usr", "/usr/share", f"/usr/share/doc/{name}", f"/usr/share/doc/{name}/copyright"]
    for k in range(20 + (i * 31) % 330):  # about 9 KB of paths on average
        lines.append(f"/usr/lib/x86_64-linux-gnu/{name}/module-{k:04d}.so")
    lines += [f"/usr/share/applications/{l}" for l in launchers]
    with open(f"{dpkg}/info/{name}.list", "w") as f:
        f.write("\n".join(lines) + "\n")
    for l in launchers:
        with open(f"{apps}/{l}", "w") as f:
            hidden = "NoDisplay=true\n" if l.endswith("-extra.desktop") else ""
            f.write(f"[Desktop Entry]\nType=Application\nName=App {i}\nName[de]=Anw {i}\nExec={name}\n{hidden}"
                    f"[Desktop Action new]\nName=New\n")
with open(f"{dpkg}/status", "w") as f:
    f.write("\n".join(status))
def flatpak(inst, app_id, files):
    deploy = f"{inst}/app/{app_id}/x86_64/stable/c0ffee"
    os.makedirs(f"{deploy}/files/bin")
    for k in range(files):
        with open(f"{deploy}/files/bin/f{k}", "wb") as f:
            f.write(b"x" * (k * 97 % 20000))
    os.makedirs(f"{deploy}/export/share/applications")
    with open(f"{deploy}/export/share/applications/{app_id}.desktop", "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={app_id.split('.')[-1]}\n")
    os.makedirs(f"{deploy}/files/share/metainfo")
    with open(f"{deploy}/files/share/metainfo/{app_id}.metainfo.xml", "w") as f:
        f.write(f'<component><id>{app_id}</id><releases><release version="1.{len(app_id)}" date="2024-01-01"/>'
                '<release version="1.0" date="2023-01-01"/></releases></component>')
    os.symlink("c0ffee", f"{inst}/app/{app_id}/x86_64/stable/active")
    os.symlink("x86_64/stable", f"{inst}/app/{app_id}/current")
    os.makedirs(f"{home}/.var/app/{app_id}/cache")
    with open(f"{home}/.var/app/{app_id}/cache/data", "wb") as f:
        f.write(b"y" * 50000)
for n in range(10):
    flatpak(f"{root}/var/lib/flatpak", f"org.example.System{n}", 200)
for n in range(5):
    flatpak(f"{home}/.local/share/flatpak", f"org.example.User{n}", 200)
for i in range(0, 400, 44):
    os.makedirs(f"{home}/.config/App {i}/sub", exist_ok=True)
    with open(f"{home}/.config/App {i}/sub/settings", "w") as f:
        f.write("x" * 3000)
PY
  touch "$BENCH_DIR/data.done"
fi

ours=$("$build/bench/apps/apps_bench" "$root" "$home" "$RUNS")
echo "halvex list_apps: $ours"

# dpkg's own queries on the same database, each timed over the same number of runs.
admin=$root/var/lib/dpkg
peer_ms=()
for ((i = 0; i < RUNS; i++)); do
  start=$(date +%s%N)
  dpkg-query --admindir="$admin" -W -f='${Package}\t${Status}\t${Version}\t${Installed-Size}\n' >"$BENCH_DIR/peer-status.txt"
  dpkg-query --admindir="$admin" -S '/usr/share/applications/*.desktop' >"$BENCH_DIR/peer-owners.txt" 2>/dev/null || true
  end=$(date +%s%N)
  peer_ms+=($(((end - start) / 1000)))
done
peer=$(printf '%s\n' "${peer_ms[@]}" | sort -n | sed -n "$((RUNS / 2 + 1))p")
peer=$(awk -v us="$peer" 'BEGIN { printf "%.1f", us / 1000 }')
echo "dpkg-query -W and -S (status and launcher owners only): median ${peer} ms over $RUNS runs"

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$ours"; }
echo "RESULT list_apps_ms=$(field list_apps_ms) first_ms=$(field first_ms) apps=$(field apps) dpkg_query_ms=$peer"
