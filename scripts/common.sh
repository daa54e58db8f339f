#!/usr/bin/env bash
# Shared by the build, example and test scripts: installs missing system
# packages, finds a CPython 3.13 with headers and configures the build tree.
set -euo pipefail

TAVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# tavrel_install_packages PKG...: installs the Debian packages not yet there.
tavrel_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null; }; then
    echo "error: could not install ${missing[*]}" >&2
    return 2
  fi
}

tavrel_install_deps() { tavrel_install_packages cmake ninja-build g++ libicu-dev libgtest-dev; }

# Prints the path of a python3.13 that runs and has its C headers.
tavrel_find_python() {
  local cands=()
  [ -n "${TAVREL_PYTHON:-}" ] && cands+=("$TAVREL_PYTHON")
  command -v python3.13 >/dev/null 2>&1 && cands+=("$(command -v python3.13)")
  if command -v pyenv >/dev/null 2>&1; then
    local root; root="$(pyenv root 2>/dev/null || true)"
    if [ -n "$root" ]; then
      for d in "$root"/versions/3.13*; do
        [ -x "$d/bin/python3.13" ] && cands+=("$d/bin/python3.13")
      done
    fi
  fi
  for d in "$HOME"/.pyenv/versions/3.13*; do
    [ -x "$d/bin/python3.13" ] && cands+=("$d/bin/python3.13")
  done
  cands+=(/usr/local/bin/python3.13 /usr/bin/python3.13)
  local py
  for py in "${cands[@]}"; do
    [ -x "$py" ] || continue
    # A pyenv shim fails unless its version is selected; the real binary does not care.
    if "$py" -c 'import sys, sysconfig, os; assert sys.version_info[:2] == (3, 13); assert os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' >/dev/null 2>&1; then
      "$py" -c 'import sys; print(sys.executable)'
      return 0
    fi
  done
  echo "error: no CPython 3.13 with development headers found." >&2
  echo "       tried: ${cands[*]:-nothing}" >&2
  echo "       install one (for example 'pyenv install 3.13.0') or set TAVREL_PYTHON to its python3.13." >&2
  return 1
}

# tavrel_configure BUILD_DIR [extra cmake args...]
tavrel_configure() {
  local dir="$1"; shift
  local py; py="$(tavrel_find_python)"
  echo "python: $py ($("$py" -c 'import sys; print(sys.version.split()[0])'))" >&2
  cmake -S "$TAVREL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${TAVREL_BUILD_TYPE:-Release}" \
    -DPython3_EXECUTABLE="$py" -DTAVREL_WERROR=ON "$@" >/dev/null
}

tavrel_python() { tavrel_find_python; }
