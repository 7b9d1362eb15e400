#!/usr/bin/env bash
# The Debian package on a pristine Debian 12: a minimal root made by
# debootstrap from Debian's archive, the package installed there with apt
# (its dependencies from the archive), `wexlor --version` run, the window
# started on a virtual display and a screenshot taken of it, then the
# package purged and none of its files left. As root. Makes the package
# first if there is none.
# The pristine root is made once and kept (in $WEXLOR_PACKAGE_CACHE,
# /var/cache/wexlor-package-test), as a tarball unpacked anew for each run,
# and made again only when what it is made from changes: the archive's
# release file as this machine last read it, the suite and the variant.
# The packages apt downloads into it are kept there too.
# --if-possible: a machine where a root cannot be made (not root, no
# mounts allowed) skips the test, saying so, instead of failing.
#   bash scripts/test-package.sh [--if-possible] [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --if-possible ]; then
  shift
  probe=$(mktemp -d)
  if [ "$(id -u)" != 0 ] || ! mount -t tmpfs none "$probe" 2>/dev/null; then
    rmdir "$probe"
    echo "test-package: skipped: a root cannot be made here (root and mounts are needed)"
    exit 0
  fi
  umount "$probe"
  rmdir "$probe"
fi
deb=${1:-$(ls build/release/wexlor_*.deb 2>/dev/null | head -1 || true)}
if [ -z "$deb" ]; then
  bash scripts/package.sh
  deb=$(ls build/release/wexlor_*.deb | head -1)
fi
deb=$(realpath "$deb")
for tool in debootstrap:debootstrap Xvfb:xvfb xdotool:xdotool convert:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || apt-get install -y --no-install-recommends "${tool##*:}"
done

# The archive this machine installs from.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}

cache=${WEXLOR_PACKAGE_CACHE:-/var/cache/wexlor-package-test}
mkdir -p "$cache/archives/partial"
suite=bookworm
variant=minbase
release=$(cat /var/lib/apt/lists/*_dists_${suite}_InRelease 2>/dev/null | sha256sum | cut -c1-16)
pristine=$cache/pristine-$suite-$variant-$(echo "$mirror $release" | sha256sum | cut -c1-16).tar

root=$(mktemp -d /var/tmp/wexlor-pristine.XXXXXX)
chmod 755 "$root"  # apt downloads as its own user
display=:$((150 + RANDOM % 100))
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  for mount in var/cache/apt/archives tmp/.X11-unix dev/pts dev proc; do
    mountpoint -q "$root/$mount" && umount -l "$root/$mount"
  done
  rm -rf "$root"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
fail() { echo "test-package: FAILED: $*" >&2; exit 1; }

if [ -f "$pristine" ]; then
  echo "== a pristine Debian 12 ($variant), kept: $pristine"
else
  echo "== a pristine Debian 12 ($variant) from $mirror"
  debootstrap --variant=$variant $suite "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log"; rm -f "$root.debootstrap.log"; fail "debootstrap"; }
  rm -f "$root.debootstrap.log"
  rm -f "$cache"/pristine-*.tar  # roots made from what has changed since
  tar -C "$root" -cf "$pristine.new" . && mv "$pristine.new" "$pristine"
  rm -rf "$root"
  mkdir -m 755 "$root"
fi
tar -C "$root" -xf "$pristine"
chmod 755 "$root"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp "$deb" "$root/tmp/"

echo "== apt-get install ./$(basename "$deb")"
before=$(in_root dpkg-query -W -f '${Package}\n' | sort)
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null ||
  fail "the package does not install"
in_root dpkg -s wexlor | grep -q '^Status: install ok installed' || fail "not installed"

echo "== wexlor --version"
version=$(in_root wexlor --version) || fail "wexlor --version"
echo "$version"
packaged=$(in_root dpkg-query -W -f '${Version}' wexlor)
[ "$version" = "wexlor ${packaged%-*}" ] || fail "wexlor --version says \"$version\", the package is $packaged"

echo "== the window on a virtual display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
printf '\xb5\xda\xd2\xbb\xd0\xd0 Wexlor\r\n' >"$root/tmp/sample.txt"
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" wexlor /tmp/sample.txt &
app=$!
shown=
for _ in $(seq 150); do
  if DISPLAY=$display xdotool search --onlyvisible --name Wexlor >/dev/null 2>&1; then shown=yes; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.2
done
[ -n "$shown" ] || fail "no window showed"
sleep 1  # its first paint, and the import of the sample
shot=$PWD/build/wexlor-package-screenshot.png
DISPLAY=$display import -window root "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
lit=$(convert "$shot" -format '%[fx:mean]' info:)
awk -v lit="$lit" 'BEGIN { exit !(lit > 0.05) }' || fail "the screenshot is dark ($lit)"
echo "screenshot: $shot"

echo "== apt-get purge wexlor"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq wexlor >/dev/null || fail "purge"
left=0
while read -r path; do
  if [ -e "$root$path" ] || [ -L "$root$path" ]; then
    echo "left after the purge: $path"
    left=1
  fi
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$')
[ -d "$root/usr/share/doc/wexlor" ] && { echo "left after the purge: /usr/share/doc/wexlor"; left=1; }
[ "$left" = 0 ] || fail "files of the package are left"
in_root dpkg -s wexlor >/dev/null 2>&1 && fail "still known to dpkg"
echo "test-package: passed ($version installed, shown, purged; $(echo "$before" | wc -l) packages in the pristine root)"
