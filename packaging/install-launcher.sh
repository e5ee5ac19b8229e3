#!/bin/sh
# Adds Quillon, as unpacked in this folder, to the desktop menu of the user who runs it: the
# entry starts the program in this folder, which keeps its tables beside it.
#   sh install-launcher.sh            add the entry
#   sh install-launcher.sh --remove   take it away again (the tables stay)
set -e
here="$(dirname "$(readlink -f "$0")")"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$applications/quillon.desktop"
if [ "${1:-}" = --remove ]; then
    rm -f "$entry"
    echo "已移除菜单项 $entry"
    exit 0
fi
# Exec quotes the path: inside the quotes \ " ` $ take a backslash, which the file's string
# escapes double, and % is doubled as it would start a field code. Icon is a plain string.
exec_path=$(printf '%s' "$here/quillon" | sed -e 's/[\\"`$]/\\\\&/g' -e 's/%/%%/g')
icon=$(printf '%s' "$here/share/icons/hicolor/scalable/apps/quillon.svg" | sed -e 's/\\/\\\\/g')
mkdir -p "$applications"
while IFS= read -r line; do
    case $line in
        Exec=*) printf 'Exec="%s"\n' "$exec_path" ;;
        Icon=*) printf 'Icon=%s\n' "$icon" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$here/share/quillon/quillon.desktop.in" >"$entry.tmp"
mv "$entry.tmp" "$entry"
echo "已加入菜单项 $entry"
