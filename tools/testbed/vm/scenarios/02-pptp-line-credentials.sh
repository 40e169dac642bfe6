# PPTP with the credentials the service hands out for a line: the full pair, and a user name for
# the account's password. The ordinary entry takes the MPPE the server insists on.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_sim
snapshot before

for line in full user-only; do
    server_log_reset $SERVER_A
    connect_wait_up $line --protocol pptp
    server_mppe $SERVER_A || fail "$line: no MPPE on the link"
    cli disconnect
    connect_end
    [ "$ENDED" = 0 ] || fail "$line: kelvo-cli disconnect ended the connect with $ENDED"
    expect_as_before
done
