# L2TP without IPsec against two LNS: one requiring MS-CHAP v2 and MPPE-128, one authenticating
# with CHAP and offering no encryption (the ordinary entry connects to both).
. "$VM_DIR/lib.sh"
net_up
start_lns $LNS_MPPE mschapv2
start_lns $LNS_CHAP chap
start_sim
snapshot before

connect_wait_up l2tp-mppe --protocol l2tp
server_mppe $LNS_MPPE || fail "no MPPE on the L2TP link"
peer=$(ppp_links | awk '{print $4}')
ping -q -c 3 -W 5 "${peer%/32}" || fail "no ping through the L2TP tunnel"
kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before

connect_wait_up l2tp-chap --protocol l2tp
server_mppe $LNS_CHAP && fail "MPPE on a link whose server offers none"
peer=$(ppp_links | awk '{print $4}')
ping -q -c 3 -W 5 "${peer%/32}" || fail "no ping through the CHAP L2TP tunnel"
kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before
