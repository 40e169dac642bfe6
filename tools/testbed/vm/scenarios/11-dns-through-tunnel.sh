# No DNS preset and a resolver on the LAN: while connected a look-up reaches the name server the
# VPN server handed out (pptpd's ms-dns) and not one DNS packet goes to the LAN's resolver
# (counted on the LAN side); kelvo-cli status says so; afterwards everything is exactly as before.
. "$VM_DIR/lib.sh"
net_up
TUNNEL_DNS=198.51.100.53
ip -n wan addr add $TUNNEL_DNS/32 dev lo
start_name_server $LAN_GW 192.0.2.66
start_name_server $TUNNEL_DNS 198.51.100.77
start_pptpd $SERVER_A
server_hands_out_dns $SERVER_A $TUNNEL_DNS
start_sim

# Every DNS packet that reaches the LAN side, in a table of the test's own in "wan".
modprobe -q nf_tables 2>/dev/null || true
ip netns exec wan nft -f - <<'NFT'
table ip lan_side {
    chain watch {
        type filter hook prerouting priority -300;
        iifname "lan1" meta l4proto { tcp, udp } th dport 53 counter
    }
}
NFT
lan_dns_packets() { ip netns exec wan nft list chain ip lan_side watch | sed -n 's/.*counter packets \([0-9]*\).*/\1/p'; }

snapshot before
[ "$(lookup)" = 192.0.2.66 ] || fail "before connecting, the LAN resolver does not answer the look-up"
lan_before=$(lan_dns_packets)
[ "$lan_before" -gt 0 ] || fail "the LAN side's counter saw no DNS packet of the look-up"

connect_wait_up pptp-a --protocol pptp
wait_for 20 "resolv.conf holding the tunnel's name server" grep -q "^nameserver $TUNNEL_DNS" /etc/resolv.conf
cat /etc/resolv.conf
answer=$(lookup)
[ "$answer" = 198.51.100.77 ] || fail "the look-up while connected gave '$answer', not the tunnel's name server's answer"
grep -q 'query\[A\] kelvo-check.example from 10\.64\.1\.' "$T/dns-$TUNNEL_DNS.log" ||
    fail "the tunnel's name server got no query from the tunnel's address"
[ "$(lan_dns_packets)" = "$lan_before" ] ||
    fail "DNS packets went to the LAN side while connected ($lan_before before, $(lan_dns_packets) now)"
status=$(cli status)
echo "$status"
echo "$status" | grep -qx "DNS: tunnel ($TUNNEL_DNS)" || fail "kelvo-cli status does not name the tunnel's name server"

kill -TERM "$CONNECT_PID"
connect_end
[ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
expect_as_before
[ "$(lookup)" = 192.0.2.66 ] || fail "after disconnecting, the LAN resolver does not answer the look-up"
