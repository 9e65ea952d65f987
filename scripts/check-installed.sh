#!/usr/bin/env bash
# Checks an installed tree of zezizuvoz: ROOT is the folder installed into (a DESTDIR, or a
# package extracted with dpkg-deb -x), PREFIX the prefix inside it (/usr/local, /usr), VERSION
# the version the program must report. Prints what is wrong and fails; silent when all is well.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 ROOT PREFIX VERSION" >&2; exit 2; }
root=$(cd "$1" && pwd)
prefix=$2
version=$3
tree="$root$prefix"
failed=0
fail() {
  echo "check-installed: $*" >&2
  failed=1
}

# Exactly these files, and nothing else.
sizes=(16 32 48 64 128 256)
expected=(
  bin/zezizuvoz
  libexec/zezizuvoz/zezizuvoz-window
  share/applications/zezizuvoz.desktop
  share/bash-completion/completions/zezizuvoz
  share/doc/zezizuvoz/changelog.gz
  share/doc/zezizuvoz/copyright
  share/icons/hicolor/scalable/apps/zezizuvoz.svg
  share/man/man1/zezizuvoz.1.gz
  share/metainfo/io.github.zezizuvoz.zezizuvoz.metainfo.xml
)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/zezizuvoz.png")
done
want=$(printf '%s\n' "${expected[@]/#/$prefix/}" | sort)
have=$(cd "$root" && find . -type f -o -type l | sed 's|^\.||' | sort)
if [ "$want" != "$have" ]; then
  fail "installed files differ from the expected ones (< expected, > installed):"
  diff <(echo "$want") <(echo "$have") >&2 || true
fi

# The desktop entry and the metainfo pass the checks distributions run. validate-tree looks
# under usr/ of the folder it is given and finds the desktop entry through the metainfo.
desktop-file-validate "$tree/share/applications/zezizuvoz.desktop" >&2 \
  || fail "desktop-file-validate refused the desktop entry"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$tree" "$scratch/usr"
appstreamcli validate-tree --no-net "$scratch" >"$scratch/appstream.log" 2>&1 \
  || { cat "$scratch/appstream.log" >&2; fail "appstreamcli refused the metainfo"; }

# Each PNG is as large as its folder says: width and height stand in the IHDR chunk.
for size in "${sizes[@]}"; do
  png="$tree/share/icons/hicolor/${size}x${size}/apps/zezizuvoz.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" \
    | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] \
    || fail "the ${size}x${size} icon is ${width}x${height}"
done

# The manual page reads without a warning on a UTF-8 terminal, as man shows it, and names
# the version.
manual="$tree/share/man/man1/zezizuvoz.1.gz"
if [ -f "$manual" ]; then
  warnings=$(gzip -dc "$manual" | groff -man -ww -z -Tutf8 2>&1) || true
  [ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
  gzip -dc "$manual" | grep -q "zezizuvoz $version" || fail "the manual page lacks the version"
fi

# The changelog's newest entry is the version installed.
changelog="$tree/share/doc/zezizuvoz/changelog.gz"
if [ -f "$changelog" ]; then
  gzip -dc "$changelog" | head -1 | grep -q "^zezizuvoz ($version) " \
    || fail "the changelog's newest entry is not version $version"
fi

# The program itself: --version, --help and an unknown option answered without a display, and
# a missing folder reported on standard error before the normal start (the program is still
# running when the time-out ends it). Its settings and folders stay in the scratch folder.
program="$tree/bin/zezizuvoz"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)" = "zezizuvoz $version" ] \
  || fail "--version does not say zezizuvoz $version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help | head -1 \
  | grep -q '^Usage: zezizuvoz \[OPTION\]\.\.\. \[FOLDER\]$' \
  || fail "--help does not start with its usage line"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --no-such-option \
  2>"$scratch/stderr" >/dev/null || status=$?
[ "$status" = 2 ] && grep -q 'unknown option --no-such-option' "$scratch/stderr" \
  && grep -q '^Usage: zezizuvoz ' "$scratch/stderr" \
  || fail "an unknown option gave status $status and: $(cat "$scratch/stderr")"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
(cd "$scratch" && timeout 3 "$program" missing-folder 2>"$scratch/stderr" >/dev/null) || status=$?
[ "$status" = 124 ] || fail "with a missing folder the program did not keep running (status $status)"
grep -q '^zezizuvoz: missing-folder: no such folder; starting without it$' "$scratch/stderr" \
  || fail "a missing folder gave: $(cat "$scratch/stderr")"
# A hidden folder opens as any other, without a word.
mkdir -p "$HOME/.hidden"
(cd "$HOME" && timeout 3 "$program" .hidden 2>"$scratch/stderr" >/dev/null) || true
! grep -q "^zezizuvoz:" "$scratch/stderr" || fail "a hidden folder gave: $(cat "$scratch/stderr")"

mkdir -p "$scratch/batch" && touch "$scratch/batch/a.png"
# The bash completion reads, and completes the batch commands and their options.
completion="$tree/share/bash-completion/completions/zezizuvoz"
if [ -f "$completion" ]; then
  completed=$(cd "$scratch" && bash -c 'source "$1"; COMP_WORDS=(zezizuvoz re); COMP_CWORD=1; _zezizuvoz
    echo "${COMPREPLY[*]}"; COMP_WORDS=(zezizuvoz rename --ord); COMP_CWORD=2; _zezizuvoz
    echo "${COMPREPLY[*]}"' _ "$completion" 2>&1) || true
  [ "$completed" = $'rename recover\n--order' ] || fail "the bash completion gave: $completed"
fi

# The batch mode plans a run without a display, and says nothing is renamed.
planned=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" rename --serial shot \
  "$scratch/batch" 2>&1) || fail "a dry run failed: $planned"
[ "$planned" = $'a.png  shot00.png  変更\n1 file: 1 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to rename)' ] \
  || fail "a dry run gave: $planned"
[ -f "$scratch/batch/a.png" ] || fail "a dry run renamed a file"

exit $failed
