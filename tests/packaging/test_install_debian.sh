#!/usr/bin/env bash
# Installs the .deb as a school would, on a fresh minimal Debian 12 (a debootstrap chroot):
# apt-get install --no-install-recommends, then, as an ordinary user, the program from the
# PATH under Xvfb, its table tool, the fonts and translations it needs; then removes the
# package and checks that the user's data stays. Needs root and debootstrap (exit 77, a skip,
# without them), and a Debian mirror.
#   test_install_debian.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "SKIP: a chroot needs root"; exit 77; }
command -v debootstrap >/dev/null || { echo "SKIP: debootstrap is not installed"; exit 77; }

# The machine's own mirror, from either form of apt's sources (either may be absent).
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)
[[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[[ -n $mirror ]] || mirror=http://deb.debian.org/debian

scratch=$(mktemp -d)
root=$scratch/root
cleanup() {
  for mount in "$root/dev/pts" "$root/dev" "$root/proc"; do umount "$mount" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_clerk() { in_root runuser -u clerk -- env HOME=/home/clerk "$@"; }

(cd "$build" && cpack -G DEB -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) \
  || { tail -n 20 "$scratch/cpack.log"; fail "cpack failed"; }

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$scratch/bootstrap.log" 2>&1 \
  || { tail -n 5 "$scratch/bootstrap.log"; fail "debootstrap from $mirror failed"; }
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts" 2>/dev/null || true
cp "$scratch"/packages/*.deb "$root/tmp/quillon.deb"
in_root apt-get update -q >"$scratch/apt.log" 2>&1 || { tail "$scratch/apt.log"; fail "apt-get update failed"; }
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends /tmp/quillon.deb xvfb xauth \
  >>"$scratch/apt.log" 2>&1 || { tail -n 20 "$scratch/apt.log"; fail "the .deb does not install"; }

desktop-file-validate "$root/usr/share/applications/quillon.desktop" || fail "the menu entry does not validate"
for binary in quillon quillon-tables; do
  if in_root ldd "/opt/quillon/$binary" | grep 'not found'; then fail "$binary misses a library the package does not depend on"; fi
done
fonts=$(in_root fc-list :lang=zh-cn family)
[[ -n $fonts ]] || fail "fontconfig finds no font for zh-cn: Chinese texts would show as boxes"
[[ -e $root/usr/share/qt6/translations/qtbase_zh_CN.qm ]] || fail "Qt's Chinese translations are not installed"

in_root useradd -m clerk
as_clerk quillon --version >"$scratch/version.txt" 2>&1 || { cat "$scratch/version.txt"; fail "quillon --version failed"; }
grep -q 'Quillon' "$scratch/version.txt" || fail "quillon --version printed no version: $(cat "$scratch/version.txt")"
set +e
as_clerk timeout 8 xvfb-run -a quillon >"$scratch/run.log" 2>&1
status=$?
set -e
[[ $status -eq 124 ]] || { cat "$scratch/run.log"; fail "the installed program ended with status $status instead of waiting at its login"; }
data=/home/clerk/.local/share/Quillon
as_clerk quillon-tables info "$data/tblUser.xml" >"$scratch/info.txt" 2>&1 \
  || { cat "$scratch/info.txt"; fail "quillon-tables cannot read the user's tblUser.xml"; }
grep -q 'rows: 1' "$scratch/info.txt" || fail "the user's tblUser.xml is not the shipped one"

DEBIAN_FRONTEND=noninteractive in_root apt-get remove -y -q quillon >>"$scratch/apt.log" 2>&1 || fail "the package does not remove"
for file in /usr/bin/quillon /usr/bin/quillon-tables /usr/share/applications/quillon.desktop /opt/quillon/quillon; do
  [[ ! -e $root$file && ! -L $root$file ]] || fail "$file stays after removal"
done
[[ -e $root$data/tblUser.xml ]] || fail "the removal took the user's data"
echo "install test passed"
