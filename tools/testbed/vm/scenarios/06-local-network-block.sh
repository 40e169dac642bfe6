# The local-network block with a DNS preset: while connected there is no default route through the
# LAN, the server and the computer's own DNS server are reached through the old gateway by host
# routes, and resolv.conf holds the preset; afterwards everything is exactly as before.
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_A
start_sim
snapshot before
block_with_dns_preset

connect_wait_up pptp-a --protocol pptp --encrypt128
routes=$(ip -4 route show table all)
echo "$routes"
echo "$routes" | grep -E "^default .*via $LAN_GW" && fail "a default route through the LAN while blocked"
echo "$routes" | grep -Eq "^default .*dev ppp" || fail "no default route through the tunnel"
for host in $SERVER_A $LAN_GW; do
    echo "$routes" | grep -Eq "^$host via $LAN_GW dev lan0 .*proto 75" || fail "no host route of ours to $host through $LAN_GW"
done
cat /etc/resolv.conf
grep -q "^nameserver $DNS_PRESET_1" /etc/resolv.conf || fail "resolv.conf does not hold the preset"
grep -q "^nameserver $LAN_GW" /etc/resolv.conf && fail "resolv.conf still holds the LAN resolver"

kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before
