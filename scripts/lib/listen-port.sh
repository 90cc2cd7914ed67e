# Sourced by the scripts that start throw-away services on loopback.
#
# listen_port prints a random TCP port below the kernel's ephemeral range. A port
# inside that range can be taken by any outgoing connection, and a client that keeps
# reconnecting to a stopped service can even connect to itself on it; either keeps the
# service from binding its port again after a restart.
listen_port() {
  local low
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null)
  [[ "$low" =~ ^[0-9]+$ ]] && [ "$low" -gt 11000 ] || low=32768
  echo $(( 10000 + RANDOM % (low - 10000) ))
}
