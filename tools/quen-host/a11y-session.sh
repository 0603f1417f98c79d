#!/bin/sh
# Runs a command inside a D-Bus session of its own with the accessibility
# bus up, so that quen-host's steps by label (press, wait-label, ...) reach
# the module's controls over AT-SPI. Run it under Xvfb (or any display):
#
#   xvfb-run -a tools/quen-host/a11y-session.sh quen-host ... press "Select All"
#
# Inside, GTK_A11Y=atspi is exported and NO_AT_BRIDGE removed, so every GTK
# program started from the command is accessible too. Exit status: the
# command's; 127 when dbus-run-session or the bus launcher is missing.
set -u

launcher=/usr/libexec/at-spi-bus-launcher

if [ "${QUEN_A11Y_SESSION:-}" != "inside" ]; then
  if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "a11y-session.sh: dbus-run-session is missing (Debian package dbus)" >&2
    exit 127
  fi
  QUEN_A11Y_SESSION=inside exec dbus-run-session -- "$0" "$@"
fi
unset QUEN_A11Y_SESSION

if [ $# -eq 0 ]; then
  echo "usage: a11y-session.sh COMMAND [ARGS...]" >&2
  exit 2
fi
if [ ! -x "$launcher" ]; then
  echo "a11y-session.sh: $launcher is missing (Debian package at-spi2-core)" >&2
  exit 127
fi

"$launcher" --launch-immediately &
launcher_pid=$!
# Wait until the launcher owns its name on the session bus (asking the bus
# itself: asking the launcher would start a second one by activation).
tries=0
while [ $tries -lt 100 ]; do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  tries=$((tries + 1))
  sleep 0.05
done

export GTK_A11Y=atspi
unset NO_AT_BRIDGE

"$@"
rc=$?
kill "$launcher_pid" 2>/dev/null
wait "$launcher_pid" 2>/dev/null
exit $rc
