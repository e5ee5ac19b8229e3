#!/bin/sh
# Starts Quillon on the user's own data folder, since an installed program folder is not the
# user's to write; arguments that name a folder with --data go through unchanged.
program="$(dirname "$(readlink -f "$0")")/../quillon"
for argument in "$@"; do
    case $argument in
        --data | --data=*) exec "$program" "$@" ;;
    esac
done
exec "$program" --data "${XDG_DATA_HOME:-$HOME/.local/share}/Quillon" "$@"
