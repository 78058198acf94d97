#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run Zevrin; installs only
# what is missing and does nothing when everything is there. With --devices: also what
# make test-devices needs (a QEMU guest on the installed kernel with a USB gadget).
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5opengl5-dev
  libavdevice-dev libavformat-dev libavcodec-dev libavfilter-dev
  libswscale-dev libswresample-dev libavutil-dev libsdl2-dev libturbojpeg0-dev libpulse-dev
  libyuv-dev
  # run: images, GL, fonts
  qt5-image-formats-plugins libgl1-mesa-dri fonts-wqy-microhei
  # test: headless X, a sound server with virtual devices, FFmpeg's tools
  xvfb xauth x11-utils pulseaudio pulseaudio-utils ffmpeg
  # setpriv: the read-only folder tests drop the permission capabilities of root
  util-linux
  # the Wayland test: a headless compositor, Qt's Wayland platform, the accessibility bus
  weston qtwayland5 at-spi2-core dbus python3-dbus
  # the Debian package and its checks: dpkg-shlibdeps, desktop-file-validate, appstreamcli,
  # man --warnings, xmllint
  dpkg-dev file desktop-file-utils appstream man-db libxml2-utils
  # the package's review: lintian, hardening-check (devscripts)
  lintian devscripts
  # the desktop's services: QtDBus, a private session bus for the tests, hot-plug (libudev),
  # the Simplified Chinese texts (opencc) and Qt's own translations
  dbus libudev-dev opencc qttranslations5-l10n
  # sanitizer and fuzz builds
  clang libclang-rt-14-dev lld
)
if [ "${1:-}" = --devices ]; then
  PACKAGES+=(
    # the guest: emulator, the kernel it boots with the headers and sources to build usbip-vudc
    qemu-system-x86 linux-image-amd64 linux-headers-amd64 linux-source-6.1 busybox-static
    xz-utils patch cpio kmod
    # the gadget's tone player
    libasound2-dev
    # inside the guest: the gadget's usbip, and the tools that show what the drivers made
    usbip v4l-utils alsa-utils iproute2
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
