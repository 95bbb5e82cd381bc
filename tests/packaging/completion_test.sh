#!/usr/bin/env bash
# The bash completion of pellion: what it offers for what is typed so far,
# and that it offers every long option the program's --help names.
#   completion_test.sh <completion file> <pellion>
set -uo pipefail
completion=$1
pellion=$2
# shellcheck source=/dev/null
source "$completion"
failures=0

# The words offered for a command line cut into words as bash cuts it.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _pellion
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
    local want=$1
    shift
    local got
    got=$(offered "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL: for ${*@Q} offered '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/new firmware.s3" "$work/notes.txt"

#      offered                            typed so far
expect "--firmware= "                     pellion --fi
expect "--flash-end= --flash-start= "     pellion --fl
expect "--line= --list-ports --log= "     pellion --l
expect "0 1 2 "                           pellion --log =
expect "2 "                               pellion --log = 2
expect "0 1 2 "                           pellion --log ""
expect "--log=0 --log=1 --log=2 "         pellion "--log="
expect "115200:8:N:1:D "                  pellion --line = 115
expect "$work/new firmware.s3 "           pellion --firmware "$work/new"
expect "--firmware=$work/notes.txt "      pellion "--firmware=$work/no"
expect ""                                 pellion --driver ""
expect ""                                 pellion /s0

# --port offers the ports --list-ports finds.
mkdir "$work/ports"
ln -s /dev/null "$work/ports/Bench adapter (COM207)"
ports=$(PELLION_PORT_DIR=$work/ports offered "$pellion" --port "2")
case " $ports " in
    *" 207 "*) ;;
    *) echo "FAIL: --port offered '$ports', without 207"; failures=$((failures + 1)) ;;
esac

# Every long option of --help is offered after "--".
all=" $(offered pellion --) "
for option in $("$pellion" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    case $all in
        *" $option "* | *" $option= "*) ;;
        *) echo "FAIL: $option is in --help but not offered"; failures=$((failures + 1)) ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "bash completion: all cases passed"
