# The one-key IP change between two real servers: afterwards the client is connected to the
# second one, over one ppp link.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_pptpd $SERVER_B
start_sim
snapshot before
cli settings set shortcutkeycheck on > /dev/null

connect_wait_up pptp-a --protocol pptp
cli change-ip || log "kelvo-cli change-ip ended with status $?"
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
