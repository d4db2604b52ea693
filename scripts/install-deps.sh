#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format-14 libgtest-dev libgmock-dev
          libbenchmark-dev libncurses-dev libtelnet-dev libwebsockets-dev libssh-dev pkg-config
          python3 python3-pexpect python3-pyte faketime telnet openssh-client
          chromium chromium-driver python3-selenium python3-bs4 python3-html5lib fonts-dejavu-core
          putty-tools netcat-openbsd socat picocom tmux xvfb xterm xdotool xclip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
