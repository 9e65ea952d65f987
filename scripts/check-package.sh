#!/usr/bin/env bash
# Checks a Debian package of zezizuvoz: its name, that everything in it lies under /usr, its
# Depends (the binary's libraries as computed, plus what Qt needs at run time), what lintian
# says (any error fails), and, extracted into a temporary root, the installed tree and the
# program (scripts/check-installed.sh).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
package=$1
failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

version=$(dpkg-deb -f "$package" Version)
architecture=$(dpkg-deb -f "$package" Architecture)
[ "$(basename "$package")" = "zezizuvoz_${version}_${architecture}.deb" ] \
  || fail "the file is named $(basename "$package"), not zezizuvoz_${version}_${architecture}.deb"
[ "$(dpkg-deb -f "$package" Package)" = zezizuvoz ] || fail "the package is not named zezizuvoz"

outside=$(dpkg-deb -c "$package" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

depends=$(dpkg-deb -f "$package" Depends)
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
  qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic adwaita-icon-theme \
  hicolor-icon-theme shared-mime-info; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

# Warnings are shown but pass; an error (E:) fails the check.
lintian --allow-root --fail-on error "$package" >&2 || fail "lintian found errors in the package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
bash "$(dirname "$0")/check-installed.sh" "$root" /usr "$version" || failed=1
exit $failed
