#!/usr/bin/env bash
# The station's screen in a terminal of 80 columns (a tmux pane): four
# simulated radios, one failing with a long text, Ctrl-C pressed in the
# terminal twice while the others write. No line is wider than the terminal,
# the long result is cut with "…" in the live table and in the summary and
# given whole below the summary, and the Ctrl-C notice fits and changes after
# the second Ctrl-C.
#   station_screen_test.sh <pellion> <pellion-radio-sim>
set -uo pipefail
export LC_ALL=C.UTF-8 # ${#line} counts characters, and "…" is one
pellion=$1
sim=$2
columns=80
if ! command -v tmux > /dev/null; then
    echo "SKIP: tmux is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi

work=$(mktemp -d)
sims=()
tmx() { tmux -u -S "$work/tmux.sock" -f "$work/tmux.conf" "$@"; }
cleanup() {
    tmx kill-server 2> /dev/null
    for pid in "${sims[@]}"; do kill "$pid" 2> /dev/null; done
    wait
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir -p "$work/ports" "$work/run"
head -c 16384 /dev/urandom > "$work/image.bin"
objcopy -I binary -O srec --srec-forceS3 "$work/image.bin" "$work/firmware.s3"
# Three radios slow enough to be writing through both presses; the fourth
# refuses a chunk at once.
for n in 200 201 202 203; do
    if [ $n = 203 ]; then args=(--cmder CFLWR:3); else args=(--delay-on CFLWR=100); fi
    "$sim" --port-dir "$work/ports" --com $n "${args[@]}" > "$work/sim$n.out" 2>&1 &
    sims+=($!)
done
for n in 200 201 202 203; do
    for _ in $(seq 100); do grep -q '^ready' "$work/sim$n.out" && break; sleep 0.1; done
done

# The pane stays after the station ends, for its last screen.
printf 'set -g remain-on-exit on\nset -g history-limit 5000\n' > "$work/tmux.conf"
command=$(printf 'exec env PELLION_PORT_DIR=%q XDG_RUNTIME_DIR=%q %q --station --report=%q --firmware=%q' \
    "$work/ports" "$work/run" "$pellion" "$work/report.json" "$work/firmware.s3")
tmx new-session -d -s station -x $columns -y 40 -c "$work" "$command"

# The pane as it stands, wrapped lines joined: a line the station wrote too
# long shows as one.
screen() { tmx capture-pane -p -J -t station "$@"; }
# Waits until the screen holds a line matching each pattern.
wait_for() {
    local deadline=$((SECONDS + 60)) pattern shown missing
    while [ $SECONDS -lt $deadline ]; do
        shown=$(screen)
        missing=0
        for pattern in "$@"; do
            grep -Eq -- "$pattern" <<< "$shown" || missing=1
        done
        [ $missing = 0 ] && return 0
        sleep 0.1
    done
    fail "the screen never showed all of: $*"
    screen
    return 1
}
check_widths() { # <what> < lines
    local line number=0
    while IFS= read -r line; do
        number=$((number + 1))
        [ ${#line} -le $columns ] || fail "$1: line $number has ${#line} columns: $line"
    done
}

wait_for '^COM200 .* writing ' '^COM201 .* writing ' '^COM202 .* writing ' '^COM203 .* failed ' ||
    exit 1
tmx send-keys -t station C-c
wait_for '^Stopping: ' || exit 1
screen | check_widths "after the first Ctrl-C"
tmx send-keys -t station C-c
# The pane dies when the station has closed its terminal. (Its exit status is
# taken from the report: tmux 3.3 may leave the process unreaped.)
for _ in $(seq 600); do
    [ "$(tmx display -p -t station '#{pane_dead}')" = 1 ] && break
    sleep 0.1
done
[ "$(tmx display -p -t station '#{pane_dead}')" = 1 ] || fail "the station did not end"
grep -q '"exit_code": 1,' "$work/report.json" ||
    fail "the report's exit code is not 1 (radios interrupted or failed)"

last=$(screen -S - -E -)
echo "$last"
check_widths "the last screen" <<< "$last"
grep -q '^Ending every update now' <<< "$last" || fail "no notice of the second Ctrl-C"
grep -q '^Stopping: ' <<< "$last" && fail "the first Ctrl-C's notice is still shown"
grep -Eq '^COM203 .* failed +1 +.*…$' <<< "$last" ||
    fail "the live table does not cut COM203's result with …"
grep -Eq '^COM203 +[0-9]+:[0-9]{2} +1 +Pellion-COM203-[0-9]{4}\.txt +.*…$' <<< "$last" ||
    fail "the summary does not cut COM203's result with …"

# The report holds the whole result; below the summary it is given whole.
result=$(awk '/"port": "COM203"/ { found = 1 } found && /"result": / { print; exit }' \
    "$work/report.json" | sed -e 's/^ *"result": "//' -e 's/",$//' -e 's/\\"/"/g' -e 's/\\\\/\\/g')
[ ${#result} -gt 40 ] || fail "COM203's result is not a long one: '$result'"
# Blanks aside: the lines are broken at blanks, a word longer than a line inside it.
below=$(sed -n '/radios updated\./,$p' <<< "$last" | tail -n +2 | grep -v '^Pane is dead' |
    tr -d ' \n')
case "$below" in
    *"COM203:$(tr -d ' ' <<< "$result")"*) ;;
    *) fail "COM203's whole result is not below the summary: '$result'" ;;
esac

[ $failures = 0 ] || exit 1
echo "PASS"
