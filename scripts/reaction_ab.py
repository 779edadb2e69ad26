#!/usr/bin/env python3
"""Interleaved A/B of the reaction time to a new message: two reaction_bench builds take
turns, one round over every screen each turn, so both see the same load on a shared machine.
Prints the median (min-max) of all reactions of each: the total, and the first and second
pass that ran afresh (the full pass and the chat pass on the same frame).

usage: reaction_ab.py BASE_BENCH NEW_BENCH TURNS
"""
import re
import statistics
import subprocess
import sys

# "<screen>  <total> ms = capture <ms> + passes [ full 214 chat 112 chat 2 reused ] + ..."
REACTION = re.compile(r"^\S+\s+(\d+) ms = capture [\d.]+ \+ passes \[(.*)\]")
PASS = re.compile(r"(\S+) (\d+)( reused)?")


def reactions(binary):
    out = subprocess.run([binary, "1"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        match = REACTION.match(line)
        if match:
            fresh = [float(ms) for _, ms, reused in PASS.findall(match.group(2)) if not reused]
            yield float(match.group(1)), fresh


def main():
    base, new, turns = sys.argv[1], sys.argv[2], int(sys.argv[3])
    parts = ("total", "first fresh pass", "second fresh pass")
    times = {binary: {part: [] for part in parts} for binary in (base, new)}
    for _ in range(turns):
        for binary in (base, new):
            for total, fresh in reactions(binary):
                for part, value in zip(parts, [total] + fresh[:2]):
                    times[binary][part].append(value)
    span = lambda t: f"{statistics.median(t):6.0f} ({min(t):.0f}-{max(t):.0f}) n={len(t)}" if t else "-"
    print(f"{'reaction':<20} {'base ms (min-max)':>28} {'new ms (min-max)':>28}")
    for part in parts:
        print(f"{part:<20} {span(times[base][part]):>28} {span(times[new][part]):>28}")


if __name__ == "__main__":
    main()
