# Dials that must fail, with the code the error table gives the real pppd's ending: 128-bit PPTP
# against a server without MPPE (status 10, 720), a wrong password (691: status 19, or 16 when
# pptpd hangs up before pppd has ended on the refusal; pppd's "authentication failed" decides), a
# server address where nothing listens (pptp ends, pppd sees the hang-up: 16, 619 — never 8,
# which only a connect script gives).
. "$VM_DIR/lib.sh"
net_up
start_pptpd $SERVER_WRONG
start_pptpd $SERVER_PLAIN nomppe
start_sim
snapshot before

# refused LINE CODE_PATTERN [options...]: the connect ends non-zero, never connected, and says CODE.
refused() {
    local line=$1 code=$2
    shift 2
    connect "$line" "$@"
    connect_end 60
    [ "$ENDED" != 0 ] || fail "$line: kelvo-cli connect ended with 0"
    grep -q '^state: connected' "$T/connect.log" && fail "$line: the tunnel came up"
    log "$line: $(grep -E 'pppd ended|error|Error|[0-9]{3}' "$T/connect.log" | grep -v '^\[' | tail -n 3 | tr '\n' ' ')"
    grep -Eq "$code" "$T/connect.log" || { show_client_log; fail "$line: no $code"; }
    expect_as_before
}

refused plain 'ended: 720 "pppd ended with status 10"' --protocol pptp --encrypt128
refused wrong-password 'ended: 691 "pppd ended with status (19|16)"' --protocol pptp
refused silent 'ended: 619 "pppd ended with status 16"' --protocol pptp
