# shellcheck shell=bash disable=SC2034  # E2E_BUS_DAEMON_PID is read by the harnesses
# Private D-Bus buses for the end-to-end tests: a configuration that lets every client do
# anything, and a session bus started on it. Sourced after checks.sh.

# e2e_bus_config TYPE SOCKET [SERVICES]: the configuration of a bus of TYPE (session, system)
# listening on the Unix socket SOCKET; it activates what the folder SERVICES holds (nothing
# without one).
e2e_bus_config()
{
    cat <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>${3:+
  <servicedir>$3</servicedir>}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

# e2e_start_session_bus CONF LOG [NAME=VALUE...]: a bus daemon on CONF, with those words in
# its environment (and so in that of every service it activates), its output added to LOG;
# once it listens its address is exported as DBUS_SESSION_BUS_ADDRESS and its pid left in
# E2E_BUS_DAEMON_PID.
e2e_start_session_bus()
{
    local conf=$1 log=$2 address=$1.address
    shift 2
    : >"$address"
    env "$@" dbus-daemon --nofork --config-file="$conf" --print-address=3 3>"$address" >>"$log" 2>&1 &
    E2E_BUS_DAEMON_PID=$!
    e2e_wait_for 10 grep -q '^unix:' "$address" || e2e_fatal "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$address")
    export DBUS_SESSION_BUS_ADDRESS
}
