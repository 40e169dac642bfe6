# The one-key IP change between two real servers: afterwards the client is connected to the
# second one, over one ppp link.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_pptpd $SERVER_B
# The simulator sits on this namespace's loopback, so it would see one current IP through either
# server and the change would go on round the table. With no current-IP answer the change ends on
# the next line as "not verified" (exit status 7).
SIM_IPSHOWHOST=127.0.0.1:9
start_sim
snapshot before
cli settings set shortcutkeycheck on > /dev/null

connect_wait_up pptp-a --protocol pptp
status=0
cli change-ip || status=$?
[ "$status" = 7 ] || fail "kelvo-cli change-ip ended with $status, not 7 (not verified)"
# pptpd on B gives out 10.64.2.x.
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
