# The server ends the tunnel. Redial off: the drop watch ends kelvo-cli connect with a non-zero
# status. Redial on: it dials again and is connected once more.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_sim
snapshot before

connect_wait_up pptp-a --protocol pptp
server_hangs_up
connect_end $DROP_NOTICED
[ "$ENDED" != 0 ] || fail "a dropped connection ended kelvo-cli connect with 0"
expect_as_before

cli settings set redialcheck on redialtime 15 > /dev/null
connect_wait_up pptp-a --protocol pptp
server_hangs_up
twice_connected() { [ "$(grep -c '^state: connected' "$T/connect.log")" -ge 2 ] && [ -n "$(ppp_links)" ]; }
wait_for $((DROP_NOTICED + 90)) "connected again after the drop" twice_connected
log "redialled: $(ppp_links)"
kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before
