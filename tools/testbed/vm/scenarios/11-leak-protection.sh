# On a dual-stack LAN, as root: IPv6 leak protection (on by default) refuses IPv6 to the wan side
# while connected and IPv4 goes through ppp; with no DNS preset and a resolver on the LAN, a look-up
# reaches the name server the VPN server handed out (pptpd's ms-dns) and not one DNS packet goes
# to the LAN side; after the disconnect IPv6 and the LAN's resolver work again. Then the kill
# switch with redial: the server ends the tunnel, and until the redial is up a ping to a wan host
# that is no VPN server gets no answer and no packet to it leaves the LAN interface; after the
# redial it answers through the tunnel. Each time the routes, rules, resolv.conf and the ruleset
# are exactly as before.
. "$VM_DIR/lib.sh"
leak_protection_scenario
