# A measurement, run only when named (./run e2e bench-connect-time): how long kelvo-cli connect
# takes from its start to "connected" with the leak protection (IPv6 protection and the kill
# switch) and without it, in interleaved pairs (the order alternating), BENCH_PAIRS pairs (default
# 8). Prints each pair and the median and interquartile range of the per-pair ratios
# (with / without).
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_sim
snapshot before
pairs=${BENCH_PAIRS:-8}

# One connect with the protection on or off; prints its milliseconds.
timed_connect() {
    if [ "$1" = on ]; then
        cli settings set ipv6block on killswitch on > /dev/null
    else
        cli settings set ipv6block off killswitch off > /dev/null
    fi
    local start end
    start=$(date +%s%N)
    connect pptp-a --protocol pptp
    wait_for 60 "connected" connected
    end=$(date +%s%N)
    kill -TERM "$CONNECT_PID"
    connect_end > /dev/null
    [ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
    wait_for 20 "the network as before" as_before_now
    echo $(((end - start) / 1000000))
}

: > "$T/ratios"
for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) = 1 ]; then
        with=$(timed_connect on)
        without=$(timed_connect off)
    else
        without=$(timed_connect off)
        with=$(timed_connect on)
    fi
    ratio=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.3f", a / b }')
    echo "$ratio" >> "$T/ratios"
    echo "pair $i: with protection ${with} ms, without ${without} ms, ratio $ratio"
done
# Quartiles as the nearest rank (ceil(n/4), ceil(3n/4)).
sort -n "$T/ratios" | awk '
    function ceil(x) { return int(x) + (x > int(x)) }
    { r[NR] = $1 }
    END {
        n = NR
        median = (n % 2) ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
        printf "ratio with/without: median %.3f, IQR %.3f-%.3f, range %.3f-%.3f (%d pairs)\n", median,
            r[ceil(n / 4)], r[ceil(3 * n / 4)], r[1], r[n], n
    }'
expect_as_before
