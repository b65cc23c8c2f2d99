#!/usr/bin/env bash
# Checks the Debian package against what lanetimer loads when it runs: every shared library the
# program maps (the Qt plugins it opens included: platform, SQL drivers), the SQL driver of the
# central database (opened only once one is set up) and Qt's German translations must come from
# a package that the .deb depends on, directly or through those packages' own dependencies.
# Usage: scripts/check-package-deps.sh [BUILD_DIR]   (a configured and built build folder)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/lanetimer-*.deb | head -n 1)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

# Every package the Depends line brings, one name a line (alternatives and versions dropped).
read -r -a direct <<<"$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | tr '\n' ' ')"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${direct[@]}" | grep -v '^ ' | tr -d '<>' | sort -u >"$work/brought"

# What the program loads: a start that restores its protocol, with a home of its own.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$build/src/app/lanetimer" --describe-protocol >/dev/null
{
    cat "$work"/ld.* | sed -n 's/.*file=\(\/[^ ]*\) .*/\1/p'
    echo "$(qtpaths6 --query QT_INSTALL_PLUGINS)/sqldrivers/libqsqlpsql.so"
    echo "$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)/qtbase_de.qm"
} | sort -u >"$work/loaded"

missing=0
while read -r file; do
    # The loader also probes for files that are not there (optimised variants).
    [ -e "$file" ] || continue
    package=""
    # dpkg knows a file by the path its package installed it at: before or after merged /usr.
    for candidate in "$file" "$(readlink -f "$file")" "${file#/usr}" "$(readlink -f "$file" | sed 's|^/usr||')"; do
        package=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) || true
        [ -n "$package" ] && break
    done
    if [ -z "$package" ]; then
        echo "no package holds $file"
        missing=1
    elif ! grep -qx "$package" "$work/brought"; then
        echo "missing dependency: $package (for $file)"
        missing=1
    fi
done <"$work/loaded"
[ "$missing" -eq 0 ] && echo "Every file the program loads comes with the package's dependencies."
exit "$missing"
