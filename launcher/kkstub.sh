#!/bin/sh
# Kettlekiln program file: this launcher, then the program image.
#
# Starts a runtime with this file's full path and the user's arguments:
#   kkl150 -- PATH ARG...   (it builds COMMAND$ as the DOS launcher did:
#                            each argument and a line feed, at most 128 bytes)
#   wkkl150 PATH + ARG...   (as the Windows launcher hands them)
# From a terminal or a pipe the DOS runtime kkl150 runs; from the desktop
# (no terminal on stdin, stdout or stderr, stdin and stdout not pipes, and
# DISPLAY or WAYLAND_DISPLAY set) wkkl150 runs, or kkl150 in its window
# while wkkl150 is not there. KK_RUNTIME=kkl150 or wkkl150 forces the choice.
# A runtime is looked for beside this file, then on PATH.
# Everything after the final exit is data the shell never reads.

case $0 in
*/*) dir=${0%/*} ;;
*) dir=. ;;
esac
[ -n "$dir" ] || dir=/
here=$(CDPATH= cd -P -- "$dir" 2>/dev/null && pwd -P && echo .) && here=${here%??} || here=$dir
prog=$here/${0##*/}

# Sets rt to the runtime named $1 beside the program or on PATH.
findrt() {
    rt=$here/$1
    [ -f "$rt" ] && [ -x "$rt" ] && return 0
    saveifs=$IFS
    IFS=:
    set -f
    for d in $PATH; do
        rt=${d:-.}/$1
        if [ -f "$rt" ] && [ -x "$rt" ]; then
            IFS=$saveifs
            set +f
            return 0
        fi
    done
    IFS=$saveifs
    set +f
    return 1
}

notfound() {
    printf 'Runtime library %s not found (looked in %s and on PATH)\n' "$1" "$here" >&2
}

case ${KK_RUNTIME-} in
kkl150 | wkkl150) want=$KK_RUNTIME ;;
"")
    if [ -t 0 ] || [ -t 1 ] || [ -t 2 ] || [ -p /dev/stdin ] || [ -p /dev/stdout ] ||
        { [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ]; }; then
        want=kkl150
    else
        want=desktop
    fi
    ;;
*)
    printf "KK_RUNTIME must be kkl150 or wkkl150, not '%s'\n" "$KK_RUNTIME" >&2
    exit 2
    ;;
esac

if [ "$want" = desktop ]; then
    if findrt wkkl150; then
        exec "$rt" "$prog" + "$@"
    fi
    if ! findrt kkl150; then
        notfound "wkkl150 or kkl150"
        exit 127
    fi
    want=kkl150
fi
if ! findrt "$want"; then
    notfound "$want"
    exit 127
fi
if [ "$want" = wkkl150 ]; then
    exec "$rt" "$prog" + "$@"
fi
exec "$rt" -- "$prog" "$@"
exit 127
