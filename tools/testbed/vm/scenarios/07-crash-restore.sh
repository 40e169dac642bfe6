# The client is killed (SIGKILL) while connected with the local network blocked; then
# kelvo-cli restore-network puts everything back exactly and no dialer process is left.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_sim
snapshot before
block_with_dns_preset

connect_wait_up pptp-a --protocol pptp
kill -KILL "$CONNECT_PID"
connect_end
cli restore-network
expect_as_before
