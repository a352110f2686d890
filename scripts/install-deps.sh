#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the program and the tests need and
# this machine lacks. Safe to run again: it installs only what is missing.
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also the browser-test packages
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libcpp-httplib-dev nlohmann-json3-dev libssl-dev xdg-utils)
if [ "${1:-}" = "--test" ]; then
  packages+=(chromium nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    # node and npm may come from elsewhere than Debian: a working command is enough.
    case "$package" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
