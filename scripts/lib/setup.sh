# Sourced by the scripts: installs what is missing and cross-builds the third-party libraries once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fixed-layout.sh"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
mkdir -p build

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local package missing=()
    for package; do
        [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "Installing ${missing[*]}"
    # A package may bring a system service. The tests start their own servers, so none may be started.
    as_root bash -s "${missing[@]}" >build/install.log 2>&1 <<'ROOT' || { tail -n 20 build/install.log; exit 1; }
set -e
if [ ! -e /usr/sbin/policy-rc.d ]; then
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
fi
[ -e /etc/init.d/nginx ] && had_nginx=yes || had_nginx=no
apt-get update </dev/null || true
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" </dev/null
if [ $had_nginx = no ] && [ -e /etc/init.d/nginx ]; then update-rc.d nginx disable || true; fi
ROOT
}

# Cross-builds the libraries that Debian has no MinGW package for. They are kept outside the work tree, under
# the digest of their recipe, so that every clone shares them.
build_dependencies() {
    local cache=${XDG_CACHE_HOME:-$HOME/.cache}/DorAgentComDll
    local folder
    folder=$cache/$(sha256sum <scripts/lib/build-dependencies | cut -c1-12)
    mkdir -p "$cache"
    (
        flock 9
        [ ! -d "$folder" ] || exit 0
        echo "Building Crypto++, TinyXML and GoogleTest (once)"
        scripts/lib/build-dependencies "$folder" >build/dependencies.log 2>&1 ||
            { tail -n 20 build/dependencies.log; exit 1; }
    ) 9>"$cache/lock"
    ln -sfn "$folder" build/dependencies
}

# configure_preset PRESET [CMAKE OPTIONS]
configure_preset() {
    local preset=$1
    shift
    install_packages cmake ninja-build make dpkg-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
        libboost1.81-dev googletest
    build_dependencies
    cmake --preset "$preset" "$@" >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
}

build_preset() {
    configure_preset "$@"
    cmake --build --preset "$1"
}

# Starts Wine on the project's own prefix, and ends it with all its programs when the script ends.
start_wine() {
    install_packages wine wine64
    source scripts/lib/wine.sh

    # One run at a time owns the prefix.
    exec 8>build/wine.lock
    flock 8
    mkdir -p "$WINEPREFIX"
    trap stop_wine EXIT
    stop_wine
    wineserver --persistent 8>&- >/dev/null 2>&1
    [ -e "$WINEPREFIX/ready" ] || echo "Making the Wine prefix (once)"
    wine wineboot 8>&- >build/wine.log 2>&1 </dev/null
    touch "$WINEPREFIX/ready"

    # Every folder in C:\scratch is also a share of this machine.
    rm -rf "$WINEPREFIX/drive_c/scratch"
    mkdir -p "$WINEPREFIX/drive_c/scratch" "$WINEPREFIX/dosdevices/unc"
    ln -sfn ../../drive_c/scratch "$WINEPREFIX/dosdevices/unc/localhost"
    ln -sfn ../../drive_c/scratch "$WINEPREFIX/dosdevices/unc/127.0.0.1"
}

stop_wine() {
    wineserver --kill 2>/dev/null || true
    wineserver --wait
}
