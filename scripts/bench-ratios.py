#!/usr/bin/env python3
"""Runs the benchmark once and prints each plug-in figure as a ratio to its peer of the same run.

The plain rows call the plug-in as a compiled host program does (a typed binding, then native
calls); the -ffi rows as rbhost does, by a signature known at run time, through libffi.

usage: scripts/bench-ratios.py [BENCH_BINARY] [extra benchmark options...]
       (default binary: build-bench/bin/locale_bench; with --benchmark_repetitions=N each
       figure is the fastest of its N repetitions in the one run)
"""
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main(argv):
    binary = argv[1] if len(argv) > 1 else os.path.join(ROOT, "build-bench", "bin", "locale_bench")
    if not os.access(binary, os.X_OK):
        print(f"bench-ratios: no benchmark binary at {binary} (configure with -DRBHOST_BUILD_BENCHMARKS=ON)", file=sys.stderr)
        return 2
    run = subprocess.run([binary, "--benchmark_format=json", *argv[2:]], stdout=subprocess.PIPE, text=True)
    if run.returncode != 0:
        print(f"bench-ratios: {binary} exited with {run.returncode}", file=sys.stderr)
        return 1
    report = json.loads(run.stdout)
    times = {}  # name -> nanoseconds per iteration
    extra = {}
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"]).split("/iterations:")[0]
        if b.get("error_occurred"):
            print(f"{name}: skipped ({b.get('error_message', '')})")
            continue
        # Repeated, each takes its fastest repetition: on a shared machine the slow ones are
        # other work, not this.
        t = b["real_time"] * scale[b.get("time_unit", "ns")]
        if name not in times or t < times[name]:
            times[name] = t
        extra[name] = b

    def ns(name):
        return times.get(name)

    rows = []
    def ratio(label, mine, peer, mine_ns=None, peer_ns=None):
        a = mine_ns if mine_ns is not None else ns(mine)
        b = peer_ns if peer_ns is not None else ns(peer)
        if a is None or b is None:
            rows.append((label, "-", "-", "missing"))
        else:
            rows.append((label, f"{a:.1f}", f"{b:.1f}", f"{a / b:.2f}"))

    ratio("Format/plugin / Format/icu", "Format/plugin", "Format/icu")
    ratio("Format/plugin / Format/strfmon", "Format/plugin", "Format/strfmon")
    ratio("Format/plugin / Format/direct", "Format/plugin", "Format/direct")
    ratio("Format/plugin-ffi / Format/icu", "Format/plugin-ffi", "Format/icu")
    ratio("Format/plugin-ffi / Format/strfmon", "Format/plugin-ffi", "Format/strfmon")
    ratio("Format2/plugin / Format/icu", "Format2/plugin", "Format/icu")
    ratio("DayName/plugin / DayName/icu", "DayName/plugin", "DayName/icu")
    ratio("DayName/plugin-ffi / DayName/icu", "DayName/plugin-ffi", "DayName/icu")
    for family in ("CompileMask", "CompileNumberMask"):
        per_char = {n: ns(f"{family}/{n}") / n if ns(f"{family}/{n}") else None for n in (100, 100000)}
        ratio(f"{family} per char 100000 / 100", None, None, per_char[100000], per_char[100])

    width = max(len(r[0]) for r in rows)
    print(f"{'ratio':<{width}}  {'plugin ns':>12}  {'peer ns':>12}  {'ratio':>7}")
    for label, a, b, r in rows:
        print(f"{label:<{width}}  {a:>12}  {b:>12}  {r:>7}")
    if "Load/plugin" in times:
        print(f"Load/plugin: {times['Load/plugin'] / 1e3:.1f} us per load")
    balance = extra.get("FormatBalance/plugin")
    if balance:
        print("after 1,000 / 1,000,000 Format calls: live host strings "
              f"{balance['strings_after_1k']:.0f} / {balance['strings_after_1M']:.0f}, "
              f"live CF objects {balance['cf_objects_after_1k']:.0f} / {balance['cf_objects_after_1M']:.0f}, "
              f"RSS growth {balance['rss_growth_KiB']:.0f} KiB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
