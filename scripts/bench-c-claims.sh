#!/usr/bin/env bash
# The C export's time on the benchmark tokens, for the bindings' benchmarks to print beside
# their own: runs the C benchmark (the bench preset) for vlauth_parse_jwt_claims_json on the
# small, medium and large tokens and writes the median nanoseconds per call as JSON,
#   {"small": 301.2, "medium": 1190.4, "large": 18012.7}
# to the file named (default build/bench/c-claims.json), and prints it.
#
#   bash scripts/bench-c-claims.sh [out.json]
source "$(dirname "$0")/lib.sh"
bash scripts/setup.sh core

out="${1:-build/bench/c-claims.json}"
cmake --preset bench >/dev/null
cmake --build --preset bench --target vlauth_bench >/dev/null
raw="build/bench/c-claims-raw.json"
build/bench/bench/vlauth_bench \
  --benchmark_filter='^vlauth_parse_jwt_claims_json/(small|medium|large)$' \
  --benchmark_repetitions="${VLAUTH_BENCH_REPETITIONS:-5}" \
  --benchmark_min_time="${VLAUTH_BENCH_MIN_TIME:-0.2}" \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$raw" --benchmark_out_format=json >/dev/null
mkdir -p "$(dirname "$out")"
python3 - "$raw" "$out" <<'PY'
import json
import sys

with open(sys.argv[1]) as f:
    data = json.load(f)
times = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
        times[b["run_name"].split("/")[1]] = round(b["real_time"] * scale, 1)
with open(sys.argv[2], "w") as f:
    json.dump(times, f)
    f.write("\n")
print(json.dumps(times))
PY
