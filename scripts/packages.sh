# Debian packages the clock needs, sourced by run.sh and test.sh.
# shellcheck shell=bash

ZEPA_BUILD_PACKAGES=(g++ cmake pkg-config qt6-base-dev libsdl2-dev libsndfile1-dev libsamplerate0-dev
                     libespeak-ng-dev espeak-ng-data fonts-ipafont-mincho fonts-ipafont-gothic
                     librsvg2-bin festival festvox-us-slt-hts flite1-dev libebur128-dev libpulse-dev libdbus-1-dev)
# The more natural voices the voice pack tool uses where they are installed:
# Open JTalk with its dictionary (main) and HTS voice (contrib), MBROLA
# (contrib) with its German and French voices (non-free). Never needed:
# neither run.sh nor test.sh installs them; .ci/run does, so that every
# engine is tested.
ZEPA_VOICE_PACKAGES=(open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001
                     mbrola mbrola-de6 mbrola-fr1)
# pocketsphinx and its English model serve the voice benchmark only; the
# private sound server and its tools, the sound server's stream test and the
# sound benchmark; the load, the sound benchmark only; the time zones, the
# quiet hours' and the alarm's rows on the nights the clocks change.
ZEPA_TEST_PACKAGES=(clang libclang-rt-14-dev xvfb xauth xdotool dbus lintian desktop-file-utils appstream man-db
                    pocketsphinx pocketsphinx-en-us pulseaudio pulseaudio-utils stress-ng tzdata)

# Prints those of the given packages that are not installed, one a line.
zepa_missing() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$package"
        fi
    done
}

# Installs whichever of the given packages are missing: directly as root,
# through sudo otherwise. Runs apt-get update once, and only when needed.
zepa_install_missing() {
    local missing=()
    mapfile -t missing < <(zepa_missing "$@")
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
