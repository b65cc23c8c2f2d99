#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing lanetimer needs and that are
# missing. Usage: scripts/deps.sh build|test|demo
set -euo pipefail

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev qt6-multimedia-dev libsodium-dev
                libxlsxwriter-dev zlib1g-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libqt6sql6-sqlite libsqlite3-dev libqt6sql6-psql
                qt6-translations-l10n qt6-l10n-tools qt6-tools-dev fonts-liberation2 shared-mime-info qt6-httpserver-dev)
test_packages=(chromium poppler-utils libreoffice-writer-nogui libreoffice-calc-nogui postgresql-15 locales)
# scripts/central-demo.sh: a display without a screen, driven and photographed.
demo_packages=(xvfb x11-utils xdotool imagemagick sqlite3)

packages=("${build_packages[@]}")
if [ "${1:-build}" = test ] || [ "${1:-build}" = demo ]; then
    packages+=("${test_packages[@]}")
fi
if [ "${1:-build}" = demo ]; then
    packages+=("${demo_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The exports are tested under a German C library locale too, as a German desktop runs them.
if [ "${1:-build}" != build ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "Generating the locale de_DE.UTF-8"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
# The demo shows the program in English too.
if [ "${1:-build}" = demo ] && ! locale -a 2>/dev/null | grep -qix 'en_US\.utf-\?8'; then
    echo "Generating the locale en_US.UTF-8"
    $sudo localedef -i en_US -f UTF-8 en_US.UTF-8
fi
