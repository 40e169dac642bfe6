# Sourced by tools/demo and tools/screenshots: starts the service simulator with the demo
# configuration and writes a client profile that pins every host and page address to it.
#   start_service_sim BUILD_DIR [more simulator arguments…]
# Sets SIM_DIR (a temporary directory, removed at exit), SIM_PID, PORT and PROFILE.
# The real-tunnel VM's scenarios (tools/testbed/vm/lib.sh) take write_client_profile from here.
start_service_sim() {
    local build=$1
    shift
    local tools
    tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    SIM_DIR=$(mktemp -d)
    # The simulated dialer tells the simulator which server it is connected through, so the
    # current-IP answer is that server's exit address.
    export KELVO_SIM_TUNNEL_FILE=$SIM_DIR/tunnel
    "$build/bin/kelvo-service-sim" --config "$tools/service-sim/demo.json" "$@" \
        --port-file "$SIM_DIR/port" --log "$SIM_DIR/requests.jsonl" 2>/dev/null &
    SIM_PID=$!
    trap 'kill $SIM_PID 2>/dev/null; rm -rf "$SIM_DIR"' EXIT
    for _ in $(seq 100); do [ -s "$SIM_DIR/port" ] && break; sleep 0.05; done
    PORT=$(cat "$SIM_DIR/port")
    PROFILE=$SIM_DIR/client.profile
    # Nothing may point at the internet: the discovery and fallback hosts, the banner, the shop
    # and the service chat all go to the simulator (the download page comes from its discovery
    # answer, which names the simulator too).
    write_client_profile "$PORT" "$PROFILE"
}

# write_client_profile PORT FILE: a client profile that points every host and page address at the
# simulator on 127.0.0.1:PORT.
write_client_profile() {
    cat > "$2" <<PROFILE_END
discovery_host = 127.0.0.1
discovery_port = $1
fallback_host = 127.0.0.1:$1
banner_host = 127.0.0.1
banner_port = $1
shop_url = http://127.0.0.1:$1/product/index
service_url = http://127.0.0.1:$1/kelvoclient/service.htm
PROFILE_END
}
