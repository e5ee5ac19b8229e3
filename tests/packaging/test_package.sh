#!/usr/bin/env bash
# Builds the .deb and .tar.gz from a finished build, unpacks the .deb into a scratch root
# (dpkg-deb -x) and starts the installed program, as an ordinary user who cannot write into
# /opt/quillon, through its launcher: the user's own data folder must receive the shipped
# tables and the program must keep running at its login window. Also lays the program out
# with cmake --install into a folder with awkward characters and checks its menu entry.
#   test_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G "DEB;TGZ" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) \
  || { tail -n 20 "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/packages/*.deb)
tgz=$(ls "$scratch"/packages/*.tar.gz)

# The .deb: the program folder under /opt/quillon, the system's own places, its dependencies.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in opt/quillon/quillon opt/quillon/quillon-tables opt/quillon/bin/quillon \
            opt/quillon/tblClass.xml opt/quillon/tblSubject.xml opt/quillon/tblStudent.xml \
            opt/quillon/tblExam.xml opt/quillon/tblUser.xml \
            usr/share/applications/quillon.desktop usr/share/doc/quillon/copyright \
            usr/share/icons/hicolor/scalable/apps/quillon.svg usr/share/icons/hicolor/48x48/apps/quillon.png; do
  [[ -e $root/$file ]] || fail "the .deb lacks /$file"
done
for table in tblClass tblSubject tblStudent tblExam tblUser; do
  cmp -s "$root/opt/quillon/$table.xml" "$source/data/$table.xml" || fail "$table.xml is not the shipped table"
done
[[ $(readlink "$root/usr/bin/quillon") == /opt/quillon/bin/quillon ]] || fail "/usr/bin/quillon does not lead to the launcher"
[[ $(readlink "$root/usr/bin/quillon-tables") == /opt/quillon/quillon-tables ]] || fail "/usr/bin/quillon-tables does not lead to the tool"
depends=$(dpkg-deb -f "$deb" Depends)
# libpq5: the program and the table tool reach a PostgreSQL database through it.
for package in libqt6widgets6 qt6-translations-l10n 'fonts-wqy-microhei | fonts-noto-cjk' libpq5; do
  [[ $depends == *"$package"* ]] || fail "the .deb does not depend on $package"
done
for binary in quillon quillon-tables; do
  if readelf -S "$root/opt/quillon/$binary" | grep -q '\.debug_'; then fail "$binary is not stripped"; fi
done
desktop-file-validate "$root/usr/share/applications/quillon.desktop" || fail "the menu entry does not validate"
grep -qx 'Exec=quillon' "$root/usr/share/applications/quillon.desktop" || fail "the menu entry does not start quillon from the PATH"
libraries=$(ldd "$root/opt/quillon/quillon")
if grep -q 'not found' <<<"$libraries"; then fail "the installed program misses a library"; fi

# The .tar.gz: the same folder at its top, nothing pointing into /opt.
listing=$(tar -tzf "$tgz")
grep -q '/quillon$' <<<"$listing" || fail "the .tar.gz lacks the program"
grep -q '/tblUser.xml$' <<<"$listing" || fail "the .tar.gz lacks the tables"
grep -q '/install-launcher.sh$' <<<"$listing" || fail "the .tar.gz lacks install-launcher.sh"
if grep -q '/opt/' <<<"$listing"; then fail "the .tar.gz nests /opt"; fi
mkdir "$scratch/unpacked"
tar -xzf "$tgz" -C "$scratch/unpacked"
unpacked=$(ls -d "$scratch"/unpacked/quillon-*)
XDG_DATA_HOME=$scratch/xdg sh "$unpacked/install-launcher.sh" >/dev/null
entry=$scratch/xdg/applications/quillon.desktop
desktop-file-validate "$entry" || fail "install-launcher.sh wrote an entry that does not validate"
grep -qxF "Exec=\"$unpacked/quillon\"" "$entry" || fail "install-launcher.sh's entry does not start the unpacked program"
XDG_DATA_HOME=$scratch/xdg sh "$unpacked/install-launcher.sh" --remove >/dev/null
[[ ! -e $entry ]] || fail "install-launcher.sh --remove left the entry"

# cmake --install into a folder whose name holds a space and a $: the entry points there.
prefix="$scratch/my programs/q\$1"
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/quillon.desktop"
desktop-file-validate "$entry" || fail "the installed menu entry does not validate"
grep -qxF "Exec=\"$scratch/my programs/q\\\\\$1/quillon\"" "$entry" || fail "the installed menu entry does not start $prefix/quillon"

# Start the installed program through its launcher, as an ordinary user with a fresh home.
chmod -R a-w "$root/opt/quillon"
chmod 755 "$scratch" "$root" "$root/opt"
mkdir -m 1777 "$scratch/home"
data=$scratch/home/.local/share/Quillon
run_as=()
if [[ $(id -u) -eq 0 ]]; then
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
set +e
QT_QPA_PLATFORM=offscreen HOME=$scratch/home timeout 4 "${run_as[@]}" env -u XDG_DATA_HOME "$root/opt/quillon/bin/quillon" \
  >"$scratch/run.log" 2>&1
status=$?
set -e
[[ $status -eq 124 ]] || { cat "$scratch/run.log"; fail "the installed program ended with status $status instead of waiting at its login"; }
for table in tblClass tblSubject tblStudent tblExam tblUser; do
  cmp -s "$data/$table.xml" "$source/data/$table.xml" || fail "the data folder did not receive $table.xml"
done
[[ -w $data/tblUser.xml || $(id -u) -eq 0 ]] || fail "the copied tables are not writable"
info=$("$root/opt/quillon/quillon-tables" info "$data/tblUser.xml")
[[ $info == *"rows: 1"* ]] || fail "the installed table tool cannot read the copied table"
echo "package test passed"
