#!/usr/bin/env bash
# Sets up a Debian 12 machine for the suite, builds it, and then runs the main program or the tests.
#   scripts/setup.sh deps                         install the packages only
#   scripts/setup.sh build [normal|sanitize|tsan] install, configure and build
#   scripts/setup.sh run [program args...]        build, then start a program (default: the main program)
#   scripts/setup.sh test [normal|sanitize|tsan]  build, then run every test
# (tsan: the Qt-free libraries and their tests only, under the thread sanitizer)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

MAIN_PROGRAM_CANDIDATES=(kvoTalvrenNetworkManager kvoDiscovery kvoSerialandMacLookup)

log() { printf '== %s\n' "$*" >&2; }

install_packages() {
  mapfile -t wanted < <(grep -v '^\s*#' scripts/packages.txt | sed '/^\s*$/d')
  local missing=()
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  local need_locale=0
  # The locale tests format numbers under a German locale.
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=1
  if ((${#missing[@]} == 0 && need_locale == 0)); then
    return
  fi
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then
      log "root rights are needed to install ${missing[*]:-the de_DE.UTF-8 locale}; asking sudo"
      sudo=(sudo)
    else
      echo "Missing Debian packages: ${missing[*]:-none}; de_DE.UTF-8 locale missing: $((need_locale)) (1 = yes)" >&2
      echo "Run this script once as root: $0 deps" >&2
      exit 1
    fi
  fi
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    log "generating de_DE.UTF-8"
    "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
  fi
}

build() {
  local preset="${1:-normal}"
  install_packages
  log "configuring ($preset)"
  cmake --preset "$preset" >/dev/null
  log "building ($preset)"
  cmake --build --preset "$preset" -j "$(nproc)"
}

run_tests() {
  local preset="${1:-normal}"
  build "$preset"
  log "testing ($preset)"
  ctest --preset "$preset" -j "$(nproc)"
}

run_program() {
  build normal
  local prog="${1:-}"
  if [[ -n "$prog" ]]; then
    shift
  else
    for c in "${MAIN_PROGRAM_CANDIDATES[@]}"; do
      if [[ -x "build/normal/bin/$c" ]]; then prog="$c"; break; fi
    done
    if [[ -z "$prog" ]]; then
      echo "No program of the suite has been built yet; the libraries and tests are ready." >&2
      exit 0
    fi
  fi
  exec "build/normal/bin/$prog" "$@"
}

cmd="${1:-run}"
shift || true
case "$cmd" in
  deps) install_packages ;;
  build) build "$@" ;;
  test) run_tests "$@" ;;
  run) run_program "$@" ;;
  *) echo "usage: $0 deps|build [preset]|test [preset]|run [program args...]" >&2; exit 2 ;;
esac
