#!/bin/bash
# Loads XML documents of many small parts into the tree, each under /usr/bin/time -v: load time,
# time per element and attribute, the tree's memory per byte of the file, peak resident memory.
# The shapes: elements with 10, 100 and 1,000 attributes, and the worst ones for the tree's
# memory: empty elements (<a/>), elements of one character (<a>t</a>), attribute names and
# element names that never repeat. No shape may take more than about 8 bytes per byte of the
# file at its peak; the time per attribute stays the same however many an element holds.
# usage: [ATTRS="10 100 1000"] [SHAPES="empty text unique-attributes unique-elements"]
#        tools/xml-tree-bench.sh [megabytes]   (default 54; build the tree first)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/benchmarks/xml_tree_bench
megabytes=${1:-54}
[ -x "$bench" ] || { echo "no $bench (build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/xml-tree-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
run() { # name, writer arguments
  local file=$work/$1.xml
  shift
  "$bench" --write "$file" "$@" --megabytes "$megabytes"
  /usr/bin/time -v "$bench" "$file" 2> "$work/time.txt" || { cat "$work/time.txt" >&2; exit 1; }
  local size peak wall
  size=$(stat -c %s "$file")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  awk -v p="$peak" -v s="$size" -v w="$wall" \
    'BEGIN { printf "  whole run %s, peak resident %.1f MB = %.2f bytes per byte of the file\n", w, p / 1000, p * 1024 / s }'
  rm -f "$file"
}
for attributes in ${ATTRS-10 100 1000}; do
  run "attributes-$attributes" --shape attributes --attributes "$attributes"
done
for shape in ${SHAPES-empty text unique-attributes unique-elements}; do
  run "$shape" --shape "$shape"
done
