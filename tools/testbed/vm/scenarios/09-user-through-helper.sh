# The client as an ordinary user of the installed package: kelvo-netd (root) changes the network
# for it. With real tunnels the user connects with the local network blocked and a DNS preset,
# changes to the second server with the one-key change (verified by the two tunnel addresses) and
# disconnects from the command line; then a client killed while connected: the helper alone puts
# everything back within 5 s.
. "$VM_DIR/lib.sh"
two_servers_to_change_between
as_user_of_installed_package
block_with_dns_preset
cli settings set shortcutkeycheck on > /dev/null

connect_wait_up pptp-a --protocol pptp
[ "$(stat -c %u /proc/$CONNECT_PID)" = $CLIENT_UID ] || fail "kelvo-cli connect does not run as uid $CLIENT_UID"
ip -4 route show | grep -Eq "^default .*dev ppp" || fail "no default route through the tunnel"
grep -q "^nameserver $DNS_PRESET_1" /etc/resolv.conf || fail "resolv.conf does not hold the preset"
change_ip_verified
cli disconnect
connect_end
[ "$ENDED" = 0 ] || fail "kelvo-cli disconnect ended kelvo-cli connect with $ENDED"
expect_as_before

connect_wait_up pptp-a --protocol pptp
kill -KILL "$CONNECT_PID"
connect_end
wait_for 5 "the helper put the network back after the client was killed" as_before_now
expect_as_before
grep -v '^\s*$' "$T/netd.log" | tail -n 5
