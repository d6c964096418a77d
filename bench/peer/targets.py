#!/usr/bin/python3
"""Every performance target beside its figure: the benchmarks and their numpy peers run in
alternation (one process after the other, several rounds), and each figure is the median of
the rounds (with the lowest and highest). The machine may be busy: read the ratios.

usage: targets.py BUILD_DIR [--rounds N] [--pin CPU]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
# The allocator keeping freed memory (no fresh pages for a repeated large allocation).
KEPT = {"MALLOC_TRIM_THRESHOLD_": "1073741824", "MALLOC_TOP_PAD_": "268435456",
        "MALLOC_MMAP_THRESHOLD_": "1073741824"}


def environment(kept):
    env = {k: v for k, v in os.environ.items() if k not in KEPT}
    if kept:
        env.update(KEPT)
    return env


def run(cmd, pin, kept=False):
    if pin is not None:
        cmd = ["taskset", "-c", str(pin)] + cmd
    out = subprocess.run(cmd, capture_output=True, text=True, env=environment(kept))
    if out.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed:\n{out.stderr[-2000:]}")
    return out.stdout


def bench_ms(binary, pattern, pin, kept=False, per=1, cpu=False):
    """Time in ms of each benchmark matching `pattern` (best of three repetitions), / per: the real
    time, or with `cpu` the process's processor time (what one core spends, however busy the
    machine)."""
    text = run([binary, f"--benchmark_filter={pattern}", "--benchmark_repetitions=3",
                "--benchmark_format=json"], pin, kept)
    runs = json.loads(text)["benchmarks"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    out = {}
    for r in runs:
        if r.get("run_type") != "iteration":
            continue
        name = r.get("run_name", r["name"]).split("/iterations")[0]
        ms = r["cpu_time" if cpu else "real_time"] * scale[r["time_unit"]] / per
        out[name] = min(out.get(name, float("inf")), ms)
    return out


def peer(script, args, pin, kept=False):
    return json.loads(run([PYTHON, os.path.join(HERE, script)] + args + ["--json"], pin, kept))


class Figure:
    def __init__(self, label, target, unit, higher_is_better, every_run=False):
        self.label, self.target, self.unit = label, target, unit
        self.higher, self.every_run = higher_is_better, every_run
        self.values = []

    def line(self):
        if self.target is None:
            v = sorted(self.values)
            return f"{self.label}: {statistics.median(v):.3g}{self.unit} (median of {len(v)}; {v[0]:.3g} to {v[-1]:.3g})"
        if not self.values:
            return f"{self.label}: not measured (target {self.target:g}{self.unit})"
        v = sorted(self.values)
        median = statistics.median(v)
        judged = v[0] if self.higher else v[-1]
        if not self.every_run:
            judged = median
        reached = judged >= self.target if self.higher else judged <= self.target
        rule = "in every run" if self.every_run else "median"
        return (f"{self.label}: {median:.3g}{self.unit} (median of {len(v)}; {v[0]:.3g} to {v[-1]:.3g}) "
                f"target {'≥' if self.higher else '≤'} {self.target:g}{self.unit} {rule}: "
                f"{'reached' if reached else 'NOT reached'}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--pin", type=int, help="CPU to pin every run to")
    args = ap.parse_args()
    b = os.path.join(args.build, "bench")
    metrics, pod, raw, stored, startup = (os.path.join(b, n) for n in
                                          ("metrics_bench", "pod_ble_bench", "gps_import_bench",
                                           "session_data_bench", "startup_bench"))
    work = tempfile.mkdtemp(prefix="kv-targets-")
    run([metrics, f"--peer-sessions={work}"], None)
    run([pod, f"--peer-logs={work}"], None)
    run([raw, f"--peer-csv={work}"], None)

    nine = Figure("nine figures as the application calls them, numpy / calculator", 2, "×", True)
    nine_cols = Figure("  (columns built beforehand, numpy / calculator)", 2, "×", True)
    full = Figure("full row per 72,000-point session, one core's time", 2.5, " ms", False)
    full_ratio = Figure("  (numpy's nine figures / the full row)", None, "×", True)
    squad = Figure("a squad's stored forms, 30 players × 2 h, one core's time", 1000, " ms", False)
    csv = Figure("raw CSV to points and figures, squad from files, script / reader", 10, "×", True, every_run=True)
    logs = {kept: Figure(f"binary log of 2 h, {'allocator keeping freed memory' if kept else 'allocator as it is'}, "
                         "numpy frombuffer / parser", 1, "×", True) for kept in (False, True)}
    first = Figure("start-up: the window with the welcome page", 500, " ms", False)
    rows = Figure("session list of 2,000 sessions ready after its data arrive", 100, " ms", False)

    for r in range(args.rounds):
        print(f"round {r + 1} of {args.rounds}", file=sys.stderr)
        m = bench_ms(metrics, "BM_Peer_(NineFigures|NineFigures_columns|FullRow)$", args.pin, True, per=30)
        p = peer("nine_figures.py", [work], args.pin, True)["nine_figures_ms"]
        nine.values.append(p / m["BM_Peer_NineFigures"])
        nine_cols.values.append(p / m["BM_Peer_NineFigures_columns"])
        full_ratio.values.append(p / m["BM_Peer_FullRow"])
        full.values.append(bench_ms(metrics, "BM_Peer_FullRow$", args.pin, True, per=30, cpu=True)["BM_Peer_FullRow"])

        squad.values.append(bench_ms(stored, "^BM_Squad30/", args.pin, cpu=True)["BM_Squad30"])

        c = bench_ms(raw, "^BM_RawCsvSquadFiles/", None)["BM_RawCsvSquadFiles"]
        s = peer("raw_csv.py", [work, "--rounds", "1"], None)["squad_ms"]
        csv.values.append(s / c)

        for kept in (False, True):
            parse = bench_ms(pod, "BM_ParseClean2h/64$", args.pin, kept)["BM_ParseClean2h/64"]
            numpy_ms = peer("binary_logs.py", [work], args.pin, kept)["parse_ms"]
            logs[kept].values.append(numpy_ms / parse)

        if os.path.exists(startup):
            times = bench_ms(startup, "BM_", None)
            if "BM_WelcomePageShown" in times:
                first.values.append(times["BM_WelcomePageShown"])
            if "BM_SessionList2000" in times:
                rows.values.append(times["BM_SessionList2000"])

    print("== targets")
    for f in (nine, nine_cols, full, full_ratio, squad, csv, logs[False], logs[True], first, rows):
        print(f.line())
    # The squad from files, start-up and the session list always run unpinned: the reader spreads
    # the files over the cores, the others start processes and threads of their own.
    print(f"(raw CSV script: {peer('raw_csv.py', [work, '--rounds', '1'], None)['reader']}; "
          f"squad from files, start-up and session list unpinned; other figures "
          f"{'pinned to CPU ' + str(args.pin) if args.pin is not None else 'unpinned'})")


if __name__ == "__main__":
    main()
