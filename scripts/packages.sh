# Debian packages the clock needs, sourced by run.sh and test.sh.
# shellcheck shell=bash

ZEPA_BUILD_PACKAGES=(g++ cmake pkg-config qt6-base-dev libsdl2-dev libsndfile1-dev libsamplerate0-dev
                     libespeak-ng-dev espeak-ng-data fonts-ipafont-mincho fonts-ipafont-gothic
                     librsvg2-bin festival festvox-us-slt-hts flite1-dev libebur128-dev libpulse-dev libdbus-1-dev)
# pocketsphinx and its English model serve the voice benchmark only; the
# private sound server and its tools, the sound server's stream test and the
# sound benchmark; the load, the sound benchmark only.
ZEPA_TEST_PACKAGES=(clang libclang-rt-14-dev xvfb xauth xdotool dbus lintian desktop-file-utils appstream man-db
                    pocketsphinx pocketsphinx-en-us pulseaudio pulseaudio-utils stress-ng)

# Installs whichever of the given packages are missing: directly as root,
# through sudo otherwise. Runs apt-get update once, and only when needed.
zepa_install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
}
