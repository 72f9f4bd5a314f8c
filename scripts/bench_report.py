#!/usr/bin/env python3
"""Pairs "<case>/ours" with "<case>/peer:<name>" results of Google Benchmark
JSON files and prints both times and their ratio (peer time / our time:
above 1 means we are faster)."""
import json
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main(paths):
    cases = {}
    order = []
    medians = set()
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        # With repetitions, the median aggregate stands for the case; single
        # runs are taken as they are.
        for b in data.get("benchmarks", []):
            name = b["name"]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") != "median":
                    continue
                name = name[: -len("_median")]
                median = True
            else:
                median = False
            parts = name.split("/")
            role = None
            for i, p in enumerate(parts):
                if p == "ours" or p.startswith("peer:"):
                    role = p
                    del parts[i]
                    break
            if role is None:
                continue
            case = "/".join(parts)
            if case not in cases:
                cases[case] = {}
                order.append(case)
            if median or (case, role) not in medians:
                cases[case][role] = b["real_time"] * UNITS[b.get("time_unit", "ns")]
            if median:
                medians.add((case, role))
    if not order:
        print("no paired results")
        return 1
    print(f"{'case':40} {'ours':>14} {'peer':>24} {'peer time':>14} {'ratio':>8}")
    for case in order:
        roles = cases[case]
        ours = roles.get("ours")
        peers = [r for r in roles if r != "ours"] or [None]
        for peer in peers:
            theirs = roles.get(peer) if peer else None
            ratio = f"{theirs / ours:8.2f}" if ours and theirs else "       -"
            print(f"{case:40} {fmt(ours):>14} {(peer or '-')[5:] if peer else '-':>24} {fmt(theirs):>14} {ratio}")
    return 0


def fmt(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3f} {unit}"
    return f"{ns:.1f} ns"


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
