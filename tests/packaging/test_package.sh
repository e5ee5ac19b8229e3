#!/usr/bin/env bash
# Builds the .deb and .tar.gz from a finished build, unpacks the .deb into a scratch root
# (dpkg-deb -x) and starts the installed program, as an ordinary user who cannot write into
# /opt/quillon, on an empty --data folder: the folder must receive the shipped tables and the
# program must keep running at its login window.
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

# The .deb: the program folder under /opt/quillon, the launcher, its dependencies.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in quillon quillon-tables tblClass.xml tblSubject.xml tblStudent.xml tblExam.xml tblUser.xml \
            share/applications/quillon.desktop share/icons/quillon.svg; do
  [[ -e $root/opt/quillon/$file ]] || fail "the .deb lacks /opt/quillon/$file"
done
for table in tblClass tblSubject tblStudent tblExam tblUser; do
  cmp -s "$root/opt/quillon/$table.xml" "$source/data/$table.xml" || fail "$table.xml is not the shipped table"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "the .deb does not depend on Qt"
dpkg-deb -e "$deb" "$scratch/control"
[[ -x $scratch/control/postinst ]] || fail "the .deb has no postinst for the launcher"
grep -q -- '--data' "$root/opt/quillon/share/applications/quillon.desktop" || fail "the launcher passes no --data"
libraries=$(ldd "$root/opt/quillon/quillon")
if grep -q 'not found' <<<"$libraries"; then fail "the installed program misses a library"; fi

# The .tar.gz: the same folder at its top.
listing=$(tar -tzf "$tgz")
grep -q '/quillon$' <<<"$listing" || fail "the .tar.gz lacks the program"
grep -q '/tblUser.xml$' <<<"$listing" || fail "the .tar.gz lacks the tables"
if grep -q '/opt/' <<<"$listing"; then fail "the .tar.gz nests /opt"; fi

# Start the installed program as an ordinary user on an empty data folder.
chmod -R a-w "$root/opt/quillon"
chmod 755 "$scratch" "$root" "$root/opt"
mkdir -m 1777 "$scratch/home"
data=$scratch/home/Quillon
run_as=()
if [[ $(id -u) -eq 0 ]]; then
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
set +e
QT_QPA_PLATFORM=offscreen HOME=$scratch/home timeout 4 "${run_as[@]}" "$root/opt/quillon/quillon" --data "$data" \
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
