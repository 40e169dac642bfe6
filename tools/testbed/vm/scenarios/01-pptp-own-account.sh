# PPTP with the account's own credentials and 128-bit encryption: MPPE-128 is negotiated, a ping
# goes through the tunnel, the traffic counters grow by what was sent, SIGTERM ends with 0.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_sim
snapshot before

connect_wait_up pptp-a --protocol pptp --encrypt128
server_mppe $SERVER_A || fail "no MPPE-128 on the link"
peer=$(ppp_links | awk '{print $4}')
peer=${peer%/32}
[ -n "$peer" ] || fail "no ppp link"
# 40 pings of 1000 bytes: at least 40 KB leave through the tunnel.
ping -q -c 40 -i 0.05 -s 1000 -W 5 "$peer" || fail "no ping through the tunnel to $peer"
sent_kb() { cli status 2>/dev/null | sed -n 's/^Traffic: \([0-9]*\)KB sent.*/\1/p'; }
traffic_grown() { [ "$(sent_kb)" -ge 40 ] 2>/dev/null; }
wait_for 15 "the sent traffic counted (40 KB)" traffic_grown
log "kelvo-cli status: $(cli status 2>&1 | tr '\n' ' ')"

kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before
