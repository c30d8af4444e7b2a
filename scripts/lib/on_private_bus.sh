#!/usr/bin/env bash
# on_private_bus.sh COMMAND [ARGUMENT...]
#
# Runs COMMAND on a private session bus that ends with it (dbus-run-session). The bus's own
# messages (the services it starts for the command, the limits it cannot raise) go nowhere;
# the command keeps this script's output.
set -euo pipefail
exec 3>&1 4>&2
exec dbus-run-session -- bash -c 'exec 1>&3 2>&4 3>&- 4>&-; exec "$@"' _ "$@" >/dev/null 2>&1
