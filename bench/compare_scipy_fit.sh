#!/usr/bin/env bash
# `veltrane-cli fit`, timed as a whole process, against the fit itself of the SciPy peer (the
# `seconds` of its JSON: no Python start-up or imports), run alternately on the same files
# (the machine is shared, so only the ratio of the medians means much); then how far apart the
# two fits' values are, in units of veltrane's standard errors.
#   bench/compare_scipy_fit.sh [RUNS] [CLI] [PEER]
# Cases: the peer's hall_example (3 free parameters) and bench/data/two_donors_* (4).
# The peer runs under Debian's python3 with python3-numpy and python3-scipy.
set -euo pipefail
runs=${1:-9}
cli=${2:-build/bin/veltrane-cli}
peer=${3:-/work/shared/peers/scipy_fit.py}
python=${PEER_PYTHON:-/usr/bin/python3}
here=$(cd "$(dirname "$0")" && pwd)
peers=$(dirname "$peer")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cases=(
    "hall_example|$peers/hall_example/input.txt|$peers/hall_example/measured.txt|Nd1,Ed1,Na1"
    "two_donors|$here/data/two_donors_input.txt|$here/data/two_donors_measured.txt|Nd1,Ed1,Nd2,Ed2"
)

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for case in "${cases[@]}"; do
    IFS='|' read -r name input measured free <<<"$case"
    cli_times=()
    peer_times=()
    for ((i = 1; i <= runs; ++i)); do
        # Bash's own clock: no process of its own inside the timed span.
        start=$EPOCHREALTIME
        "$cli" fit "$input" "$measured" --free "$free" --json >"$out/cli.json"
        end=$EPOCHREALTIME
        cli_times+=("$(echo "$end - $start" | bc -l)")
        "$python" "$peer" "$input" "$measured" --free "$free" --json >"$out/peer.json"
        peer_times+=("$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["seconds"])' "$out/peer.json")")
    done
    cli_median=$(median "${cli_times[@]}")
    peer_median=$(median "${peer_times[@]}")
    printf '%s (%s): veltrane-cli fit %.4f s (whole process), peer fit %.4f s, ratio %.1fx (%d runs each, medians)\n' \
        "$name" "$free" "$cli_median" "$peer_median" "$(echo "$peer_median / $cli_median" | bc -l)" "$runs"
    "$python" - "$out/cli.json" "$out/peer.json" <<'PY'
import json, sys
ours, theirs = (json.load(open(p)) for p in sys.argv[1:3])
peer = {p["name"]: p for p in theirs["parameters"]}
worst = 0.0
for p in ours["parameters"]:
    if not p["free"]:
        continue
    q = peer[p["name"]]
    apart = abs(p["value"] - q["value"]) / p["stderr"]
    worst = max(worst, apart)
    print(f"  {p['name']:4s} {p['value']:.10g} +- {p['stderr']:.3g}   peer {q['value']:.10g} +- {q['stderr']:.3g}"
          f"   apart {apart:.2e} stderr, stderr ratio {p['stderr'] / q['stderr']:.6f}")
print(f"  chi2 {ours['chi_square']:.10g} (peer {theirs['chi_square']:.10g}); largest difference {worst:.2e} standard errors")
PY
done
