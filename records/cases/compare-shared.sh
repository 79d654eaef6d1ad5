#!/usr/bin/env bash
# Compares the record tables kept here with the team's shared tables beside the checkout.
# A difference fails (update the copy here, or tell the team); without the shared folder
# there is nothing to compare and the check says so.
set -u
here=$(cd "$(dirname "$0")" && pwd)
shared=$here/../../../shared/records-cases
if [ ! -f "$shared/output.tsv" ]; then
  echo "no shared record tables beside the checkout ($shared): nothing to compare"
  exit 0
fi
status=0
for table in input.tsv output.tsv; do
  if ! cmp -s "$here/$table" "$shared/$table"; then
    echo "records/cases/$table differs from the shared $table:"
    diff "$here/$table" "$shared/$table" | head -n 20
    status=1
  fi
done
[ "$status" = 0 ] && echo "records/cases matches the shared tables"
exit "$status"
