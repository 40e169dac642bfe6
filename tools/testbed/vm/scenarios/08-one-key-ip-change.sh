# The one-key IP change between two real servers: the service sees the client through the first
# tunnel, then through the second; kelvo-cli change-ip reports the two tunnel addresses as the old
# and the new IP, and the client is connected to the second server over one ppp link.
. "$VM_DIR/lib.sh"
two_servers_to_change_between
cli settings set shortcutkeycheck on > /dev/null

connect_wait_up pptp-a --protocol pptp
change_ip_verified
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
