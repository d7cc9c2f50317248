#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/packages.txt

if (( ${#missing[@]} )); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# WERROR=ON (the test command) turns warnings into errors; unset, the build
# keeps what it had (off in a new one), so no switch rebuilds everything.
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${WERROR:+-DHOARDWELL_WERROR="$WERROR"}
cmake --build build --parallel "$(nproc)"
