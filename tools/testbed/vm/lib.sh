# Sourced by every scenario (scenarios/NAME.sh) inside the test VM. Runs with set -euo pipefail;
# a scenario passes when it exits 0. The client's side is the VM's own network namespace: a LAN
# 192.168.50.2/24 whose gateway 192.168.50.1 lives in the namespace "wan", which also holds the
# servers (198.51.100.x on its loopback). Nothing else exists: the VM has no network card.
#
# Programs come from the build tree by path: $KELVO_BUILD/bin/kelvo, kelvo-cli, kelvo-netd and
# kelvo-service-sim (KELVO_GUI, KELVO_CLI, KELVO_NETD and KELVO_SIM override them).
set -euo pipefail
: "${KELVO_BUILD:?the build tree}" "${VM_DIR:?}"
# shellcheck source=tools/sim-session.sh
. "$VM_DIR/../../sim-session.sh" # write_client_profile
KELVO_CLI=${KELVO_CLI:-$KELVO_BUILD/bin/kelvo-cli}
KELVO_SIM=${KELVO_SIM:-$KELVO_BUILD/bin/kelvo-service-sim}
KELVO_NETD=${KELVO_NETD:-$KELVO_BUILD/bin/kelvo-netd}
KELVO_GUI=${KELVO_GUI:-$KELVO_BUILD/bin/kelvo}
RUN_AS=() # how the client runs: as root (empty) or as an ordinary user (as_user_of_installed_package)
T=$(mktemp -d /tmp/scenario.XXXXXX) # this scenario's files
STATE=$T/state                       # the client's settings and recovery journal
mkdir -p "$STATE"
PASSWORD=secret1                     # the account alice's password at the service and the servers
LAN_GW=192.168.50.1
SERVER_A=198.51.100.1 SERVER_B=198.51.100.2 SERVER_PLAIN=198.51.100.5 SERVER_SILENT=198.51.100.9
# The simulator finds a line's credentials by its server: a wrong pair needs a server of its own.
SERVER_WRONG=198.51.100.6
LNS_MPPE=198.51.100.3 LNS_CHAP=198.51.100.4
PIDS=()
# The program's timers run one and a half times slower: a dial that takes a second on a real
# machine takes a few on the emulated CPU, and the 14 s connect check must not give up first.
export KELVO_TIME_SCALE=${KELVO_TIME_SCALE:-1.5}
# The drop watch looks at the tunnel 20 s (scaled) after it came up: a drop is noticed at that
# look, not when pppd reports it.
DROP_NOTICED=$(awk -v s="$KELVO_TIME_SCALE" 'BEGIN { printf "%d", 20 * s + 30 }')

log() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# quietly COMMAND...: the command without its output (a condition for wait_for).
quietly() { "$@" > /dev/null; }

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails the scenario at the deadline.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@" 2>/dev/null; do
        [ $SECONDS -lt $end ] || fail "not within ${seconds}s: $what"
        sleep 0.2
    done
}

# The client's network: LAN, gateway and a DNS server of its own in resolv.conf.
net_up() {
    ip netns add wan
    ip link add lan0 type veth peer name lan1
    ip link set lan1 netns wan
    ip addr add 192.168.50.2/24 dev lan0
    ip link set lan0 up
    ip route add default via $LAN_GW dev lan0
    ip -n wan addr add $LAN_GW/24 dev lan1
    ip -n wan link set lan1 up
    ip -n wan link set lo up
    local a
    for a in $SERVER_A $SERVER_B $LNS_MPPE $LNS_CHAP $SERVER_PLAIN $SERVER_WRONG $SERVER_SILENT; do
        ip -n wan addr add $a/32 dev lo
    done
    ip -n wan route add default via 192.168.50.2 dev lan1
    printf '# the LAN resolver\nnameserver %s\nsearch lan.example\n' $LAN_GW > /etc/resolv.conf
    # The servers' accounts: alice herself, and the pairs the service hands out for lines.
    cat > /etc/ppp/chap-secrets <<SECRETS
alice * $PASSWORD *
line15 * pw15 *
demo-line12 * $PASSWORD *
SECRETS
    chmod 600 /etc/ppp/chap-secrets
    trap cleanup EXIT
}

# What must be exactly as before once the client has ended.
snapshot() {
    { ip -4 route show table all; echo ==; ip rule; echo ==; cat /etc/resolv.conf; echo ==; nft list ruleset; } \
        > "$T/net.$1"
}

# Process ids by exact program name (live ones: zombies are skipped).
pids_named() {
    ps -e -o pid=,stat=,comm= | awk -v names=" $* " '$2 !~ /^Z/ && index(names, " " $3 " ") {print $1}'
}

# The dialer's processes in the client's namespace (the servers' pppd live in "wan").
client_dialers() {
    local p mine
    mine=$(readlink /proc/1/ns/net)
    for p in $(pids_named pppd pptp xl2tpd); do
        [ "$(readlink /proc/$p/ns/net 2>/dev/null)" = "$mine" ] || continue
        echo "$p $(tr '\0' ' ' < /proc/$p/cmdline 2>/dev/null)"
    done
}

# Whether the network is as before and no dialer of the client is left, now (for wait_for).
as_before_now() {
    snapshot now
    cmp -s "$T/net.before" "$T/net.now" && [ -z "$(client_dialers)" ]
}

# The network is as before and no pppd, pptp or xl2tpd of the client is left.
expect_as_before() {
    snapshot after
    if ! cmp -s "$T/net.before" "$T/net.after"; then
        diff -u "$T/net.before" "$T/net.after" >&2 || true
        fail "the routes, rules or resolv.conf differ from before"
    fi
    local left
    left=$(client_dialers)
    [ -z "$left" ] || fail "dialer processes left: $left"
    log "network exactly as before, no dialer left"
}

# The servers' pppd options beside their authentication: no compression, no route of their own,
# a dead link noticed within 15 s, the log in DIR/pppd.log.
server_ppp_options() {
    printf '%s\n' nobsdcomp nodeflate nodefaultroute 'lcp-echo-interval 5' 'lcp-echo-failure 3' \
        'ip-up-script /bin/true' 'ip-down-script /bin/true' "logfile $1/pppd.log"
}

# start_pptpd ADDRESS [mppe|nomppe]: a PPTP server on ADDRESS requiring MS-CHAP v2 and, unless
# nomppe, MPPE-128.
start_pptpd() {
    local address=$1 kind=${2:-mppe} dir=$T/pptpd-$1
    mkdir -p "$dir"
    local mppe=require-mppe-128
    [ "$kind" = nomppe ] && mppe=nomppe
    cat > "$dir/options" <<OPTIONS
name pptpd
refuse-pap
refuse-chap
refuse-mschap
require-mschap-v2
$mppe
OPTIONS
    server_ppp_options "$dir" >> "$dir/options"
    local n=${address##*.}
    cat > "$dir/pptpd.conf" <<CONF
option $dir/options
listen $address
localip 10.64.$n.1
remoteip 10.64.$n.10-20
CONF
    ip netns exec wan pptpd -c "$dir/pptpd.conf" -p "$dir/pptpd.pid" -f > "$dir/log" 2>&1 &
    PIDS+=($!)
    wait_for 10 "pptpd listening on $address" ip netns exec wan sh -c "ss -ltn | grep -q '$address:1723 '"
}

# server_hands_out_dns ADDRESS NAME_SERVER: the server at ADDRESS gives NAME_SERVER to the client
# with the tunnel's address (pppd's ms-dns; its pppd reads the options at each call).
server_hands_out_dns() {
    local options
    for options in "$T"/*-"$1"/options; do echo "ms-dns $2" >> "$options"; done
}

# start_name_server ADDRESS ANSWER: a name server in "wan" on ADDRESS (add it there first) that
# answers kelvo-check.example with ANSWER and logs every query to $T/dns-ADDRESS.log.
start_name_server() {
    local address=$1 answer=$2
    ip netns exec wan dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
        --bind-interfaces --listen-address="$address" --user=root --group=root --pid-file="$T/dns-$address.pid" \
        --address=/kelvo-check.example/"$answer" --log-queries --log-facility="$T/dns-$address.log" \
        > "$T/dns-$address.out" 2>&1 &
    PIDS+=($!)
    wait_for 10 "the name server on $address" ip netns exec wan sh -c "ss -lun | grep -q '$address:53 '"
}

# lookup: the address the computer's resolver gives for kelvo-check.example (IPv4).
lookup() {
    getent ahostsv4 kelvo-check.example | awk 'NR == 1 {print $1}'
}

# start_lns ADDRESS mschapv2|chap: an L2TP server (xl2tpd as LNS) requiring MS-CHAP v2 with
# MPPE-128, or CHAP without encryption.
start_lns() {
    local address=$1 kind=$2 dir=$T/lns-$1
    mkdir -p "$dir"
    if [ "$kind" = chap ]; then
        printf 'require-chap\nrefuse-pap\nrefuse-mschap\nrefuse-mschap-v2\nnomppe\n' > "$dir/options"
    else
        printf 'require-mschap-v2\nrefuse-pap\nrefuse-chap\nrefuse-mschap\nrequire-mppe-128\n' > "$dir/options"
    fi
    # No "lock" here: pppd started by xl2tpd refuses it.
    echo "name lns" >> "$dir/options"
    server_ppp_options "$dir" >> "$dir/options"
    local n=${address##*.}
    # No "require chap" in the LNS section: xl2tpd would hand pppd require-chap over the options.
    cat > "$dir/xl2tpd.conf" <<CONF
[global]
listen-addr = $address
port = 1701

[lns default]
ip range = 10.65.$n.10-10.65.$n.20
local ip = 10.65.$n.1
require authentication = yes
name = lns
length bit = yes
pppoptfile = $dir/options
CONF
    ip netns exec wan xl2tpd -D -c "$dir/xl2tpd.conf" -p "$dir/xl2tpd.pid" -C "$dir/control" > "$dir/log" 2>&1 &
    PIDS+=($!)
    wait_for 10 "the LNS listening on $address" ip netns exec wan sh -c "ss -lun | grep -q '$address:1701 '"
}

# server_log_reset ADDRESS: the server's pppd log starts afresh (before the next call).
server_log_reset() {
    local log
    for log in "$T"/*-"$1"/pppd.log; do [ -e "$log" ] && : > "$log"; done
    return 0
}

# server_mppe ADDRESS: whether the server's pppd at ADDRESS has MPPE-128 on its link (its own log).
server_mppe() {
    local log
    log=$(ls "$T"/*-"$1"/pppd.log 2>/dev/null | head -n 1)
    [ -n "$log" ] && grep -q 'MPPE 128-bit stateless compression enabled' "$log"
}

# The service simulator on 127.0.0.1 (the client's own namespace) with one area "Lab" whose
# lines lead to the servers above; writes the client's profile to $PROFILE.
start_sim() {
    local line lines=""
    # name server kind [auth lineuser linepassword]
    line() {
        lines+="${lines:+,}{\"name\":\"$1\",\"name_en\":\"$1\",\"name_tw\":\"$1\",\"server\":\"$2\","
        lines+="\"onlinerate\":\"90%\",\"l2tp\":1,\"kind\":\"$3\",\"auth\":\"${4:-own}\""
        lines+=",\"lineuser\":\"${5:-}\",\"linepassword\":\"${6:-}\"}"
    }
    line pptp-a $SERVER_A 1
    line pptp-b $SERVER_B 1
    line full $SERVER_A 9 full line15 pw15
    line user-only $SERVER_A 2 user demo-line12
    line l2tp-mppe $LNS_MPPE 1
    line l2tp-chap $LNS_CHAP 1
    line plain $SERVER_PLAIN 1
    line silent $SERVER_SILENT 1
    line wrong-password $SERVER_WRONG 9 full line15 not-pw15
    # A scenario may point the current-IP request elsewhere (SIM_IPSHOWHOST).
    local ipshowhost=${SIM_IPSHOWHOST:-}
    [ -n "$ipshowhost" ] || ipshowhost='127.0.0.1:{port}'
    cat > "$T/sim.json" <<JSON
{"discovery": {"userpeerip": "127.0.0.1", "directip": "127.0.0.9", "version": "2020.4", "updatemode": "1",
  "ipshowhost": "$ipshowhost", "accounthost": "127.0.0.1:{port}",
  "downloadpage": "http://127.0.0.1:{port}/kelvoclient/download.htm(download)", "ipchangeflag": "2"},
 "accounts": [{"user": "alice", "password": "$PASSWORD", "answer": "Time left: 30 days", "daysleft": 30,
  "currentip": "198.51.100.23",
  "areas": [{"name": "Lab", "name_en": "Lab", "name_tw": "Lab", "lines": [$lines]}]}]}
JSON
    "$KELVO_SIM" --config "$T/sim.json" --port-file "$T/sim.port" > "$T/sim.log" 2>&1 &
    PIDS+=($!)
    wait_for 20 "the service simulator" test -s "$T/sim.port"
    PROFILE=$T/client.profile
    write_client_profile "$(cat "$T/sim.port")" "$PROFILE"
}

# The service's current-IP answer as the world sees it: a second simulator behind the servers
# (in "wan", on an address only the default route reaches) answers each caller with the address
# it came from, the tunnel's own address while a tunnel carries the default route. Sets
# SIM_IPSHOWHOST for start_sim.
EXIT_ANSWER=203.0.113.80
start_exit_answer() {
    ip -n wan addr add $EXIT_ANSWER/32 dev lo
    cat > "$T/exit.json" <<JSON
{"accounts": [{"user": "alice", "password": "$PASSWORD", "currentip": ""}]}
JSON
    ip netns exec wan "$KELVO_SIM" --config "$T/exit.json" --address $EXIT_ANSWER --port-file "$T/exit.port" \
        > "$T/exit.log" 2>&1 &
    PIDS+=($!)
    wait_for 20 "the current-IP answer" test -s "$T/exit.port"
    SIM_IPSHOWHOST=$EXIT_ANSWER:$(cat "$T/exit.port")
}

# The client as an ordinary user of the installed package: the package (KELVO_DEB, which ./run e2e
# builds) is installed with dpkg into the VM's overlay, which makes the group kelvo; the user kim
# (uid 4100) is a member; kelvo-netd runs as its systemd unit starts it (its ExecStart line: no
# systemd here). From then on cli, connect and start_window run /usr/bin/kelvo-cli and
# /usr/bin/kelvo as kim, and they find the helper on its default socket by themselves. The
# cleanup kills the helper and purges the package and the user.
CLIENT_UID=4100
as_user_of_installed_package() {
    [ -n "${KELVO_DEB:-}" ] || fail "no package to install (KELVO_DEB; ./run e2e builds one)"
    dpkg -i "$KELVO_DEB" > "$T/dpkg.log" 2>&1 || { cat "$T/dpkg.log" >&2; fail "dpkg -i refused the package"; }
    INSTALLED=1
    chmod 755 "$T"
    mkdir -p "$T/home/state"
    useradd -u $CLIENT_UID -U -G kelvo -M -d "$T/home" -s /bin/sh kim
    chown -R kim:kim "$T/home"
    STATE=$T/home/state
    local exec_start
    exec_start=$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/system/kelvo-netd.service)
    [ -n "$exec_start" ] || fail "the package's unit has no ExecStart"
    mkdir -p -m 0755 /run/kelvo-netd # the unit's RuntimeDirectory
    # shellcheck disable=SC2086 # the unit's command line, split as systemd splits it
    $exec_start > "$T/netd.log" 2>&1 &
    NETD_PID=$!
    PIDS+=($NETD_PID)
    wait_for 20 "kelvo-netd" test -S /run/kelvo-netd/socket
    KELVO_CLI=/usr/bin/kelvo-cli KELVO_GUI=/usr/bin/kelvo
    RUN_AS=(setpriv --reuid=$CLIENT_UID --regid=$CLIENT_UID --init-groups env -u XDG_RUNTIME_DIR HOME="$T/home")
    log "the package is installed; the client runs as kim (uid $CLIENT_UID, group kelvo) through kelvo-netd"
}

# The desktop program as the client, as the user of as_user_of_installed_package: a virtual X
# display, kelvo, logged in as alice from the keyboard; once its main window answers kelvo-cli it
# is up.
start_window() {
    Xvfb :7 -ac -nolisten tcp -screen 0 1024x768x24 > "$T/xvfb.log" 2>&1 &
    PIDS+=($!)
    export DISPLAY=:7
    wait_for 30 "the X display" quietly xdotool getdisplaygeometry
    "${RUN_AS[@]}" "$KELVO_GUI" --profile "$PROFILE" --state-dir "$STATE" > "$T/window.log" 2>&1 &
    WINDOW_PID=$!
    PIDS+=($WINDOW_PID)
    wait_for 60 "the login window" quietly xdotool search --onlyvisible --name 'v2020'
    xdotool type --delay 30 alice
    xdotool key Tab
    xdotool type --delay 30 "$PASSWORD"
    xdotool key Return
    wait_for 60 "the main window" quietly cli status
    log "kelvo runs as uid $(stat -c %u /proc/$WINDOW_PID), logged in"
}

# click_window X Y: a left click in the main window's client area (below its 23-pixel menu bar).
click_window() {
    local w
    w=$(xdotool search --onlyvisible --name 'v2020' | tail -n 1)
    xdotool mousemove --window "$w" "$1" $(($2 + 23)) click 1
}

# The window's PPTP button and Connect button, clicked until the window starts connecting (its
# controls answer once the first show is done).
window_connects_pptp() {
    click_window 80 144
    click_window 84 192
    cli status 2>/dev/null | grep -Eq '^State: (preparing|dialling|connected)'
}

# Two PPTP servers A and B, the current-IP answer behind them and the simulator: the setting of
# an IP change. Takes the "before" snapshot.
two_servers_to_change_between() {
    net_up
    start_pptpd $SERVER_A
    start_pptpd $SERVER_B
    start_exit_answer
    start_sim
    snapshot before
}

# change_ip_verified: kelvo-cli change-ip from pptp-a to pptp-b; it must end 0 (a verified change)
# with the two tunnels' addresses (pptpd on A gives out 10.64.1.10, on B 10.64.2.10) as old and
# new IP.
change_ip_verified() {
    local status=0
    cli change-ip > "$T/change.out" 2>&1 || status=$?
    cat "$T/change.out"
    [ "$status" = 0 ] || fail "kelvo-cli change-ip ended with $status, not 0 (a verified change)"
    grep -q '^Old IP: 10\.64\.1\.10$' "$T/change.out" || fail "the old IP is not the first tunnel's address"
    grep -q '^New IP: 10\.64\.2\.10$' "$T/change.out" || fail "the new IP is not the second tunnel's address"
    grep -q '^Line: pptp-b$' "$T/change.out" || fail "the change did not land on pptp-b"
}

# The client as the user runs it, with this scenario's profile and state.
cli() {
    "${RUN_AS[@]}" "$KELVO_CLI" --profile "$PROFILE" --state-dir "$STATE" "$@"
}

# connect LINE [kelvo-cli connect options...]: kelvo-cli connect in the background as alice;
# its output (with the dialer's debug lines: pppd's own output) goes to $T/connect.log.
connect() {
    local line=$1
    shift
    : > "$T/connect.log"
    echo "$PASSWORD" | QT_LOGGING_RULES="kelvo.platform.dialer.debug=true" \
        "${RUN_AS[@]}" "$KELVO_CLI" --profile "$PROFILE" --state-dir "$STATE" connect --user alice --password-stdin --lang en \
        --area Lab --line "$line" "$@" >> "$T/connect.log" 2>&1 &
    CONNECT_PID=$!
}

# connect_wait_up LINE [options...]: connect and wait until the tunnel is up.
connect_wait_up() {
    connect "$@"
    wait_for 60 "connected to $1" connected
    log "connected to $1: $(ppp_links)"
}

connected() {
    kill -0 "$CONNECT_PID" 2>/dev/null || { cat "$T/connect.log" >&2; fail "kelvo-cli connect ended"; }
    grep -q '^state: connected' "$T/connect.log"
}

# Whether the running client says it is connected now (kelvo-cli status).
connected_now() {
    cli status 2>/dev/null | grep -q '^State: connected'
}

# The ppp links in the client's namespace ("ppp0 10.64.1.10 peer 10.64.1.1/32" a line).
ppp_links() {
    ip -4 -o addr show | awk '$2 ~ /^ppp/ {print $2, $4, $5, $6}'
}

# Where a process that should have ended waits: its threads' stacks and its children.
where_it_waits() {
    echo "---- where $1 waits"
    local t
    for t in /proc/"$1"/task/*; do
        echo "$(basename "$t") $(cat "$t/comm" 2>/dev/null) $(cut -d' ' -f3 "$t/stat" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)"
    done
    command -v gdb > /dev/null && timeout 60 gdb -p "$1" -batch -nx -ex "thread apply all bt 25" 2>&1 | grep -E '^(Thread|#)|rror' || true
}

# connect_end [SECONDS]: waits for kelvo-cli connect to end; its exit status in ENDED.
connect_end() {
    local start=$SECONDS end=$((SECONDS + ${1:-40}))
    while kill -0 "$CONNECT_PID" 2>/dev/null; do
        if [ $SECONDS -ge $end ]; then
            cat "$T/connect.log" >&2
            where_it_waits "$CONNECT_PID" >&2
            fail "kelvo-cli connect did not end"
        fi
        sleep 0.2
    done
    ENDED=0
    wait "$CONNECT_PID" || ENDED=$?
    log "kelvo-cli connect ended with status $ENDED after $((SECONDS - start)) s"
}

show_client_log() {
    echo "---- kelvo-cli connect"
    grep -v '^\s*$' "$T/connect.log" || true
    echo "----"
}

cleanup() {
    local status=$?
    [ $status = 0 ] || show_client_log
    [ -n "${CONNECT_PID:-}" ] && kill "$CONNECT_PID" 2>/dev/null && wait "$CONNECT_PID" 2>/dev/null
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
    if [ -n "${INSTALLED:-}" ]; then
        dpkg -P kelvo > /dev/null 2>&1 || true
        userdel kim 2>/dev/null || true
        rm -rf /run/kelvo-netd
    fi
    # Whatever a failed scenario left: the next one starts from a clean VM namespace.
    for p in $(pids_named pppd pptp xl2tpd pptpd pptpctrl); do kill -9 "$p" 2>/dev/null || true; done
    ip netns del wan 2>/dev/null || true
    ip link del lan0 2>/dev/null || true
    ip route flush table all proto 75 2>/dev/null || true
    # A table of ours that a failed scenario left, removed the program's way.
    if nft list table inet kelvo > /dev/null 2>&1; then
        "$KELVO_CLI" --state-dir "$STATE" restore-network --force > /dev/null 2>&1 || true
    fi
    local d
    for d in /sys/class/net/ppp*; do [ -e "$d" ] && ip link del "$(basename "$d")" 2>/dev/null; done
    rm -rf /run/kelvo "$T"
    exit $status
}

DNS_PRESET_1=119.29.29.29 DNS_PRESET_2=182.254.116.116
# The advanced settings' local-network block on, and a DNS preset chosen (as the main window's
# DNS list stores it: the settings hive's selectdnsindex and selectdnsvalue).
block_with_dns_preset() {
    cli settings set stoplocalcheck on dns custom dnsiptxt "$DNS_PRESET_1,$DNS_PRESET_2" > /dev/null ||
        fail "the settings refused the block with a DNS preset"
}

# The LAN with IPv6 as well: global addresses on both sides, the client's IPv6 default route via
# the gateway, an IPv6 host and an IPv4 host (no VPN server) on the wan side. Counters in "wan"
# (the other side's own table, not the client's) count the client's packets to the IPv4 host and
# its DNS packets arriving over the LAN.
WAN_HOST=203.0.113.50 WAN_HOST6=2001:db8:99::1
dual_stack_lan() {
    ip -6 addr add 2001:db8:50::2/64 dev lan0 nodad
    ip -n wan -6 addr add 2001:db8:50::1/64 dev lan1 nodad
    ip -n wan -6 addr add $WAN_HOST6/128 dev lo
    ip -n wan addr add $WAN_HOST/32 dev lo
    ip -6 route add default via 2001:db8:50::1 dev lan0
    ip netns exec wan nft -f - <<'NFT'
table inet lancount {
    chain in {
        type filter hook prerouting priority -300; policy accept;
        iifname "lan1" ip daddr 203.0.113.50 counter
    }
    chain dns {
        type filter hook prerouting priority -300; policy accept;
        iifname "lan1" meta l4proto { tcp, udp } th dport 53 counter
    }
}
NFT
    wait_for 10 "IPv6 to the wan side" quietly ping -6 -c 1 -W 1 $WAN_HOST6
}

# DNS packets from the LAN the wan side has seen.
lan_dns_packets() {
    ip netns exec wan nft list chain inet lancount dns | awk '/counter packets/ {print $(NF-2)}'
}

# Packets from the LAN to $WAN_HOST the wan side has seen.
lan_packets_to_wan_host() {
    ip netns exec wan nft list chain inet lancount in | awk '/counter packets/ {print $(NF-2)}'
}

# The server's pppd (in "wan") ends the call as an operator would: SIGTERM, LCP terminate.
server_hangs_up() {
    local p
    for p in $(ip netns pids wan); do
        [ "$(cat /proc/$p/comm 2>/dev/null)" = pppd ] && kill -TERM "$p"
    done
    log "the server ended the tunnel"
}

# Whether kelvo-cli status has this line. (Read whole first: with pipefail, a grep -q that ends at
# the first match can fail the pipe with the writer's SIGPIPE.)
status_says() {
    local status
    status=$(cli status 2>&1)
    grep -qxF "$1" <<< "$status"
}

# The two parts of the leak protection scenario, run as root or (after as_user_of_installed_package)
# as the user through kelvo-netd.
leak_protection_scenario() {
    net_up
    dual_stack_lan
    # No DNS preset: the LAN has a resolver, and the VPN server hands out a name server of its own.
    local tunnel_dns=198.51.100.53
    ip -n wan addr add $tunnel_dns/32 dev lo
    start_name_server $LAN_GW 192.0.2.66
    start_name_server $tunnel_dns 198.51.100.77
    start_pptpd $SERVER_A
    server_hands_out_dns $SERVER_A $tunnel_dns
    start_sim
    snapshot before
    [ "$(lookup)" = 192.0.2.66 ] || fail "before connecting, the LAN resolver does not answer the look-up"
    local lan_dns
    lan_dns=$(lan_dns_packets)
    [ "$lan_dns" -gt 0 ] || fail "the LAN side's counter saw no DNS packet of the look-up"

    connect_wait_up pptp-a --protocol pptp
    wait_for 20 "resolv.conf holding the tunnel's name server" grep -q "^nameserver $tunnel_dns" /etc/resolv.conf
    local answer
    answer=$(lookup)
    [ "$answer" = 198.51.100.77 ] || fail "the look-up while connected gave '$answer', not the tunnel's name server's answer"
    grep -q 'query\[A\] kelvo-check.example from 10\.64\.1\.' "$T/dns-$tunnel_dns.log" ||
        fail "the tunnel's name server got no query from the tunnel's address"
    [ "$(lan_dns_packets)" = "$lan_dns" ] ||
        fail "DNS packets went to the LAN side while connected ($lan_dns before, $(lan_dns_packets) now)"
    status_says "DNS: tunnel ($tunnel_dns)" || fail "kelvo-cli status does not name the tunnel's name server"
    log "look-ups through the tunnel's name server, none to the LAN's"
    ! ping -6 -c 1 -W 2 $WAN_HOST6 > /dev/null 2>&1 || fail "IPv6 reached the wan side while connected"
    ip route get $WAN_HOST | grep -q ' dev ppp' || fail "IPv4 to the wan side does not go through ppp"
    ping -c 1 -W 5 $WAN_HOST > /dev/null || fail "no IPv4 answer through the tunnel"
    status_says 'IPv6 protection: active' || fail "kelvo-cli status does not say IPv6 protection is active"
    # Everything but our table as before.
    local ruleset
    ruleset=$(nft list ruleset 2>&1)
    grep -q 'table inet kelvo' <<< "$ruleset" || fail "no table of ours while connected: $ruleset"
    kill -TERM "$CONNECT_PID"
    connect_end
    [ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
    expect_as_before
    ping -6 -c 1 -W 2 $WAN_HOST6 > /dev/null || fail "IPv6 does not work after the disconnect"
    [ "$(lookup)" = 192.0.2.66 ] || fail "after disconnecting, the LAN resolver does not answer the look-up"
    log "IPv6 refused while connected, back afterwards"

    cli settings set killswitch on redialcheck on redialtime 15 > /dev/null
    connect_wait_up pptp-a --protocol pptp
    status_says 'Kill switch: active' || fail "kelvo-cli status does not say the kill switch is active"
    local seen
    seen=$(lan_packets_to_wan_host)
    server_hangs_up
    no_tunnel() { [ -z "$(ppp_links)" ]; }
    wait_for 30 "the tunnel gone" no_tunnel
    ! ping -c 2 -W 2 $WAN_HOST > /dev/null 2>&1 || fail "the wan host answered while no tunnel was up"
    [ "$(lan_packets_to_wan_host)" = "$seen" ] || fail "packets to the wan host left the LAN interface"
    blocking_told() { status_says 'Kill switch: active, blocking: waiting for the tunnel'; }
    wait_for $((DROP_NOTICED + 10)) "kelvo-cli status telling the block" blocking_told
    twice_connected() { [ "$(grep -c '^state: connected' "$T/connect.log")" -ge 2 ] && [ -n "$(ppp_links)" ]; }
    wait_for $((DROP_NOTICED + 90)) "connected again after the drop" twice_connected
    wait_for 20 "the wan host through the redialled tunnel" quietly ping -c 1 -W 2 $WAN_HOST
    [ "$(lan_packets_to_wan_host)" = "$seen" ] || fail "packets to the wan host went over the LAN"
    log "blocked until the redial, through the tunnel after it"
    kill -TERM "$CONNECT_PID"
    connect_end
    [ "$ENDED" = 0 ] || fail "SIGTERM ended kelvo-cli connect with $ENDED"
    expect_as_before
    ping -6 -c 1 -W 2 $WAN_HOST6 > /dev/null || fail "IPv6 does not work after the disconnect"
    ping -c 1 -W 2 $WAN_HOST > /dev/null || fail "IPv4 does not work after the disconnect"
}
