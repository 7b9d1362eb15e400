#!/usr/bin/env bash
# Makes the Linux package: the release build, then wexlor_<version>_<arch>.deb
# (cpack's DEB generator, its dependencies found by dpkg-shlibdeps) in
# build/release, checked by lintian, which must report no error.
#   bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
missing=()
for tool in dpkg-shlibdeps:dpkg-dev lintian:lintian; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  ${SUDO:-$( [ "$(id -u)" = 0 ] || echo sudo )} apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target wexlor wexlor_debian_doc
rm -f build/release/wexlor_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/wexlor_*.deb)
echo "== $deb"
dpkg-deb --field "$deb"
# Errors fail the package; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "package: $deb"
