# Sourced: how long a paced write took against the time its bytes need on
# the wire, from the simulated radio's log (--log) and the program's log
# (level 1 or 2: every line stamped "HH:MM:SS.mmm"). The Linux drivers' test
# and the Windows bench read their figures with these.

# Bytes of the write in a radio's log, both ways: from the first chunk to the
# command after the last one. An escape (\t, \xHH) is the one byte it stands for.
write_wire_bytes() {
    awk '/^RX #CFLWR/ { writing = 1 }
         writing && /^RX / && !/^RX #CFLWR/ { exit }
         writing && /^(RX|TX) / {
             for (i = 4; i <= length($0); i++) {
                 if (substr($0, i, 1) == "\\") i += substr($0, i + 1, 1) == "x" ? 3 : 1
                 bytes++
             }
         }
         END { print bytes + 0 }' "$1"
}

# The stamps ("HH:MM:SS.mmm ...") of the lines of the program's log that
# match a pattern, in seconds, one a line.
stamps() {
    grep -E "$1" "$2" |
        awk '{ split(substr($1, 1, 12), t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
               if (NR > 1 && s < last) s += 86400  # past midnight
               printf "%.3f\n", s; last = s }'
}

# The write's time in the program's log (from the first chunk to the finish)
# and the median time from one chunk to the next.
write_times() {
    local times total step
    times=$(stamps 'Flash ROM Program\.|Step Last:' "$1")
    total=$(awk 'NR == 1 { first = $1 } { last = $1 } END { printf "%.3f", last - first }' <<<"$times")
    step=$(awk 'NR > 1 { printf "%.4f\n", $1 - last } { last = $1 }' <<<"$times" | sort -n |
        awk '{ gap[NR] = $1 } END { print gap[int((NR + 1) / 2)] + 0 }')
    echo "$total $step"
}
