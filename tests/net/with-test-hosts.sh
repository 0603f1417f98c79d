#!/bin/sh
# Runs a command in a mount namespace of its own whose /etc/hosts also names
# quen-dual.test with ::1 first and 127.0.0.1 second, so a test can resolve
# one name to both families without touching the machine's file. Needs
# root (or user namespaces); without them the command runs as it is and
# its name tests skip.
hosts=$(mktemp) || exit 1
cat /etc/hosts > "$hosts"
printf '::1 quen-dual.test\n127.0.0.1 quen-dual.test\n' >> "$hosts"
if unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$hosts" "$@"
else
  "$@"
fi
rc=$?
rm -f "$hosts"
exit $rc
