#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints every benchmark figure named <figure>/<variant> beside the
<figure>/bare figure of the same run, with the ratios: above 1 means slower
than bare QtWebKit; for rates (items per second) below 1 means slower.
Where a figure also has a durable variant (plain Qt doing the same work with
the same safety, such as a save flushed to disk), each other variant's time
ratio to it is shown too.

Usage: ratios.py RESULTS.json... (Google Benchmark's JSON output)
"""
import json, sys

rows = []
for path in sys.argv[1:]:
    with open(path) as f:
        benchmarks = json.load(f)["benchmarks"]
    # Medians when the run was repeated, plain runs otherwise.
    aggregated = any(b.get("run_type") == "aggregate" for b in benchmarks)
    figures = {}
    for b in benchmarks:
        if aggregated and b.get("aggregate_name") != "median":
            continue
        if not aggregated and b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 2:
            continue
        figures[(parts[0], parts[1])] = b
    for (figure, variant), b in sorted(figures.items()):
        bare = figures.get((figure, "bare"))
        if variant == "bare" or bare is None:
            continue
        time_ratio = b["real_time"] / bare["real_time"]
        durable = figures.get((figure, "durable"))
        to_durable = ""
        if durable is not None and variant != "durable":
            to_durable = "%.3f" % (b["real_time"] / durable["real_time"])
        rate = ""
        if "items_per_second" in b and "items_per_second" in bare:
            rate = "%.3f" % (b["items_per_second"] / bare["items_per_second"])
        rows.append((figure, variant, "%.3f %s" % (bare["real_time"], bare["time_unit"]),
                     "%.3f %s" % (b["real_time"], b["time_unit"]), "%.3f" % time_ratio, rate, to_durable))

header = ("figure", "variant", "bare", "variant time", "time ratio", "rate ratio", "to durable")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
for r in [header] + rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))
