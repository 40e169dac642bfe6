# The one-key IP change between two real servers: the service sees the client through the first
# tunnel, then through the second; kelvo-cli change-ip reports the two tunnel addresses as the old
# and the new IP, and the client is connected to the second server over one ppp link.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_pptpd $SERVER_B
start_exit_answer
start_sim
snapshot before
cli settings set shortcutkeycheck on > /dev/null

connect_wait_up pptp-a --protocol pptp
status=0
cli change-ip > "$T/change.out" 2>&1 || status=$?
cat "$T/change.out"
[ "$status" = 0 ] || fail "kelvo-cli change-ip ended with $status, not 0 (a verified change)"
# pptpd on A gives out 10.64.1.x, on B 10.64.2.x.
grep -q '^Old IP: 10\.64\.1\.10$' "$T/change.out" || fail "the old IP is not the first tunnel's address"
grep -q '^New IP: 10\.64\.2\.10$' "$T/change.out" || fail "the new IP is not the second tunnel's address"
grep -q '^Line: pptp-b$' "$T/change.out" || fail "the change did not land on pptp-b"
on_b() {
    [ "$(ppp_links | wc -l)" = 1 ] && ppp_links | grep -q ' peer 10\.64\.2\.1/32' &&
        cli status 2>/dev/null | grep -q '^Line: Lab / pptp-b' && connected_now
}
wait_for 120 "connected to the second server" on_b
log "after the change: $(ppp_links); $(cli status 2>&1 | tr '\n' ' ')"

kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before
