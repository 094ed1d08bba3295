#!/usr/bin/env bash
# Installs the Debian packages Quindrel needs to build, test and run, when they are missing.
set -euo pipefail
# clang and libclang-rt-14-dev (libFuzzer, the sanitizers' runtimes) build the fuzz targets;
# chromium-headless-shell renders explain's page in the browser test and the README's picture.
# ninja-build: new build trees use Ninja, which does less work around each compile than make.
# lld links the trees' programs faster than GNU ld (CMakeLists.txt falls back to the default linker).
# libxlsxwriter-dev writes the report's workbooks; libcpp-httplib-dev is the web server (its header pulls
# in OpenSSL's, zlib's and brotli's headers, which the package depends on). python3 runs the tests' browser
# driver (tests/browser/cdp.py) and reads the workbooks back in the tests, with its standard library only.
pkgs=(g++ cmake make pkg-config libsqlite3-dev sqlite3 libpq-dev postgresql libgtest-dev libbenchmark-dev
      util-linux procps time clang libclang-rt-14-dev chromium-headless-shell ninja-build lld
      libxlsxwriter-dev libcpp-httplib-dev python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} ..."
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
