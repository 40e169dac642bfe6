# The desktop program of the installed package as an ordinary user through kelvo-netd, with real
# tunnels: logged in from the keyboard, PPTP and Connect clicked in the window, the one-key change
# asked with kelvo-cli change-ip (the window changes to the second server, verified by the two
# tunnel addresses), Disconnect clicked, the window closed: everything as before.
. "$VM_DIR/lib.sh"
two_servers_to_change_between
as_user_of_installed_package
cli settings set shortcutkeycheck on > /dev/null
start_window

wait_for 60 "the window connecting" window_connects_pptp
window_up() { connected_now && [ -n "$(ppp_links)" ]; }
wait_for 60 "the window connected" window_up
log "the window is connected: $(ppp_links)"
change_ip_verified
# The window's Disconnect button, clicked until the tunnel is gone.
disconnected_by_click() {
    click_window 232 192
    [ -z "$(ppp_links)" ] && cli status 2>/dev/null | grep -q '^State: disconnected'
}
wait_for 30 "the window disconnected" disconnected_by_click

kill -TERM "$WINDOW_PID"
status=0
wait "$WINDOW_PID" || status=$?
[ "$status" = 0 ] || { cat "$T/window.log" >&2; fail "kelvo ended with $status after SIGTERM"; }
expect_as_before
