#!/usr/bin/env python3
"""Interleaved A/B timing of OCR passes: two ocr_bench builds take turns, each run one sample
(the median of its own repetitions), so both see the same load on a shared machine.

usage: ocr_ab.py BASE_BENCH NEW_BENCH ROUNDS FILTER [FILTER ...]
"""
import json
import statistics
import subprocess
import sys


def sample(binary, bench_filter):
    out = subprocess.run([binary, f"--benchmark_filter={bench_filter}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    medians = [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]
    if len(medians) != 1:
        sys.exit(f"{bench_filter}: expected one benchmark, got {len(medians)}")
    return medians[0]["real_time"]


def main():
    base, new, rounds, filters = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    print(f"{'pass':<34} {'base ms (min-max)':>24} {'new ms (min-max)':>24} {'new/base':>9}")
    for bench_filter in filters:
        times = {base: [], new: []}
        for _ in range(rounds):
            for binary in (base, new):
                times[binary].append(sample(binary, bench_filter))
        a, b = statistics.median(times[base]), statistics.median(times[new])
        span = lambda t: f"{statistics.median(t):6.1f} ({min(t):.0f}-{max(t):.0f})"
        print(f"{bench_filter:<34} {span(times[base]):>24} {span(times[new]):>24} {b / a:9.2f}")


if __name__ == "__main__":
    main()
