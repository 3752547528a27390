#!/usr/bin/env bash
# Wall time of `veltrane-cli run INPUT --output FILE` against the NumPy peer on the same input,
# run alternately (the machine is shared, so only the ratio of the medians means much).
#   bench/compare_numpy.sh [RUNS] [CLI] [INPUT] [PEER]
# The peer runs under Debian's python3 (python3-numpy, installed by scripts/deps.sh).
set -euo pipefail
runs=${1:-5}
cli=${2:-build/bin/veltrane-cli}
input=${3:-/work/shared/peers/sweep_200k.txt}
peer=${4:-/work/shared/peers/numpy_sweep.py}
python=${PEER_PYTHON:-/usr/bin/python3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

seconds() { # wall seconds of the command
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cli_times=()
peer_times=()
for ((i = 1; i <= runs; ++i)); do
    cli_times+=("$(seconds "$cli" run "$input" --output "$out/cli.txt")")
    peer_times+=("$(seconds "$python" "$peer" "$input" "$out/peer.txt")")
    printf 'run %d: veltrane-cli %.3f s, numpy %.3f s\n' "$i" "${cli_times[-1]}" "${peer_times[-1]}"
done
cli_median=$(median "${cli_times[@]}")
peer_median=$(median "${peer_times[@]}")
printf 'median: veltrane-cli %.3f s, numpy %.3f s, ratio %.1fx\n' "$cli_median" "$peer_median" \
    "$(echo "$peer_median / $cli_median" | bc -l)"
