# The server ends the tunnel with redial off: the drop watch ends kelvo-cli connect with a non-zero
# status. (With redial on it dials again and is connected once more: 11-leak-protection and
# 12-leak-protection-through-helper, with the kill switch holding meanwhile.)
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

