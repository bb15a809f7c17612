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
            extra[name] = b  # the fastest repetition's counters and CPU time with its time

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

    # Each plug-in figure against the fastest peer of the run first (the headline), then
    # against every peer in turn.
    peers = {
        "Format": ("Format/icu", "Format/icu-unumf", "Format/strfmon"),
        "DayName": ("DayName/icu", "DayName/icu-alloc", "DayName/icu-cxx", "DayName/glibc"),
    }
    mine = {
        "Format": ("Format/plugin", "Format/plugin-ffi", "Format2/plugin"),
        "DayName": ("DayName/plugin", "DayName/plugin-ffi", "DayName/plugin-defaults"),
    }
    for family in ("Format", "DayName"):
        present = [p for p in peers[family] if ns(p) is not None]
        fastest = min(present, key=ns) if present else None
        for plugin in mine[family]:
            if ns(plugin) is None:
                continue
            ratio(f"{plugin} / fastest ({fastest})", plugin, fastest)
            for p in peers[family]:
                ratio(f"  {plugin} / {p}", plugin, p)
    ratio("DayName/plugin-defaults / DayName/plugin", "DayName/plugin-defaults", "DayName/plugin")
    for amount in ("1e100", "1e300"):
        ratio(f"Format/plugin/{amount} / Format/icu/{amount}", f"Format/plugin/{amount}", f"Format/icu/{amount}")
    for family in ("CompileMask", "CompileNumberMask"):
        per_char = {n: ns(f"{family}/{n}") / n if ns(f"{family}/{n}") else None for n in (100, 100000)}
        ratio(f"{family} per char 100000 / 100", None, None, per_char[100000], per_char[100])

    width = max(len(r[0]) for r in rows)
    print(f"{'ratio':<{width}}  {'plugin ns':>12}  {'peer ns':>12}  {'ratio':>7}")
    for label, a, b, r in rows:
        print(f"{label:<{width}}  {a:>12}  {b:>12}  {r:>7}")

    # Nanoseconds per whole digit between one amount and the next larger one.
    amounts = (("1", 1), ("1e15", 16), ("1e100", 101), ("1e200", 201), ("1e300", 301))
    if all(ns(f"Format/plugin/{a}") for a, _ in amounts):
        print()
        print(f"{'Format of':<10}  {'digits':>6}  {'plugin ns':>10}  {'ns/digit':>8}  {'icu ns':>10}  {'ns/digit':>8}")
        previous = None
        for a, digits in amounts:
            cells = []
            for who in ("plugin", "icu"):
                t = ns(f"Format/{who}/{a}")
                per = "" if previous is None or t is None or ns(f"Format/{who}/{previous[0]}") is None else \
                    f"{(t - ns(f'Format/{who}/{previous[0]}')) / (digits - previous[1]):.2f}"
                cells.append((f"{t:.1f}" if t else "-", per))
            print(f"{a:<10}  {digits:>6}  {cells[0][0]:>10}  {cells[0][1]:>8}  {cells[1][0]:>10}  {cells[1][1]:>8}")
            previous = (a, digits)
    if "Load/plugin" in times:
        print(f"Load/plugin: {times['Load/plugin'] / 1e3:.1f} us per load")
    run_of_loads = next((b for n, b in extra.items() if n.startswith("Load/plugin-run")), None)
    if run_of_loads:
        marks = sorted((int(k[5:-3]), v) for k, v in run_of_loads.items() if k.startswith("load_") and k.endswith("_us"))
        print("k-th load of one process, us: " + ", ".join(f"{k:,}: {v:.0f}" for k, v in marks))
    # Format/plugin/threads:N: Google Benchmark divides the wall time by the iterations of all
    # the threads, so the calls a second of the whole are 1e9 over it; the scaling is that
    # against one thread's. The CPU time a call takes on its thread shows contention apart from
    # a machine busy with other work.
    threaded = sorted((int(b["threads"]), times[n], b["cpu_time"] * scale[b.get("time_unit", "ns")])
                      for n, b in extra.items() if n.startswith("Format/plugin/threads:") and n in times)
    if threaded and threaded[0][0] == 1:
        one = 1e9 / threaded[0][1]
        print()
        print(f"Format/plugin on N threads ({os.cpu_count()} processors here; the goal is at least 0.8 x N"
              " up to the processors free)")
        print(f"{'threads':>7}  {'wall ns/call':>12}  {'calls/s':>12}  {'scaling':>7}  {'/ N':>5}  {'CPU ns/call':>11}")
        for n, t, cpu in threaded:
            rate = 1e9 / t
            print(f"{n:>7}  {t:>12.1f}  {rate:>12,.0f}  {rate / one:>7.2f}  {rate / one / n:>5.2f}  {cpu:>11.1f}")
    balance = extra.get("FormatBalance/plugin")
    if balance:
        print("after 1,000 / 1,000,000 Format calls: live host strings "
              f"{balance['strings_after_1k']:.0f} / {balance['strings_after_1M']:.0f}, "
              f"live CF objects {balance['cf_objects_after_1k']:.0f} / {balance['cf_objects_after_1M']:.0f}, "
              f"RSS growth {balance['rss_growth_KiB']:.0f} KiB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
