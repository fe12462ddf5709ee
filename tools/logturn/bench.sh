#!/bin/bash
# Times one Logturn rotation over many stamped backups: for each count (default 10000 and
# 100000) a temporary folder gets that many backups, one every 10 minutes back from the
# rotation time, and one rotation with all six keep counts set thins them out.
# Usage: tools/logturn/bench.sh [path/to/Logturn] [counts...]
set -euo pipefail
cd "$(dirname "$0")/../.."
logturn=${1:-build/bin/Logturn}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)
[ -x "$logturn" ] || { echo "no Logturn at $logturn (build first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/logturn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

for n in "${counts[@]}"; do
  dir=$work/$n
  mkdir -p "$dir"
  python3 - "$dir" "$n" <<'EOF'
import datetime, os, sys
folder, count = sys.argv[1], int(sys.argv[2])
t = datetime.datetime(2015, 9, 1, 12, 0)
for i in range(1, count + 1):
    stamp = (t - datetime.timedelta(minutes=10 * i)).strftime('%Y-%m-%d-%H%M')
    open(os.path.join(folder, 'db' + stamp + '.fbk'), 'w').close()
EOF
  echo fresh > "$dir/db.fbk"
  start=$(date +%s%N)
  "$logturn" "$dir/db.fbk" "$dir/db*.fbk" /asif:2015-09-01-1200 \
    /hours:24 /days:7 /weeks:4 /months:12 /quarters:8 /years:5 > "$work/out-$n.txt"
  end=$(date +%s%N)
  kept=$(find "$dir" -name 'db*.fbk' | wc -l)
  deleted=$(grep -c ': Deleting ' "$work/out-$n.txt" || true)
  ms=$(( (end - start) / 1000000 ))
  printf '%7d backups: rotation %d.%03d s, %d kept, %d deleted, %d console lines\n' \
    "$n" $((ms / 1000)) $((ms % 1000)) "$kept" "$deleted" "$(wc -l < "$work/out-$n.txt")"
done
