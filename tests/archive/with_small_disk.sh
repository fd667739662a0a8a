#!/usr/bin/env bash
# Runs a command with a small tmpfs (8 MB) mounted on a fresh folder, named
# to the command in LUMORA_TEST_SMALL_DISK as a Windows path (Z:\...): the
# full-disk tests of a Windows test program under wine. Needs root; without
# it the command runs without the variable and those tests skip.
#
#   tests/archive/with_small_disk.sh COMMAND [ARGS...]
set -uo pipefail
disk=$(mktemp -d /tmp/lumora-small-disk.XXXXXX)
if mount -t tmpfs -o size=8m tmpfs "$disk" 2>/dev/null; then
  chmod 777 "$disk"
  export LUMORA_TEST_SMALL_DISK="Z:${disk//\//\\}"
  "$@"
  rc=$?
  umount -l "$disk"
else
  echo "with_small_disk.sh: cannot mount a tmpfs (needs root); full-disk tests skip" >&2
  "$@"
  rc=$?
fi
rmdir "$disk"
exit $rc
