#!/usr/bin/python3
"""Every performance target beside its figure: the benchmarks and their numpy peers run in
alternation (one process after the other, several rounds), and each figure is the median of
the rounds (with the lowest and highest). The machine may be busy: read the ratios.

Like with like: every C++ figure set beside a one-thread peer runs on one core, the peer on the
same core; the peers compute what the C++ side computes; the inputs are pod files (raw text logs
and a binary log, generated) beside the synthetic traces. Each line names where it ran and the
allocator's mode. A target without a benchmark prints "not measured".

usage: targets.py BUILD_DIR [--rounds N] [--pin CPU]
"""
import argparse
import json
import os
import shutil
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


def bench_runs(binary, pattern, pin, kept=False, per=1, cpu=False, reps=3, display=False):
    """Each iteration run of the benchmarks matching `pattern`: its name, its time in ms (/ per:
    the real time, or with `cpu` the process's processor time, what one core spends however busy
    the machine) and its counters. With `display`, under xvfb-run when there is one (the desktop's
    platform with its GL stack rather than offscreen)."""
    cmd = [binary, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={reps}", "--benchmark_format=json"]
    if display and shutil.which("xvfb-run"):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1400x900x24"] + cmd
    text = run(cmd, pin, kept)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    out = []
    for r in json.loads(text)["benchmarks"]:
        if r.get("run_type") != "iteration" or r.get("error_occurred"):
            continue
        out.append({**r, "name": r.get("run_name", r["name"]).split("/iterations")[0].split("/min_time")[0],
                    "ms": r["cpu_time" if cpu else "real_time"] * scale[r["time_unit"]] / per})
    return out


def bench_ms(binary, pattern, pin, kept=False, per=1, cpu=False, reps=3):
    """Time in ms of each benchmark matching `pattern`, the best of its repetitions."""
    out = {}
    for r in bench_runs(binary, pattern, pin, kept, per, cpu, reps):
        out[r["name"]] = min(out.get(r["name"], float("inf")), r["ms"])
    return out


def peer(script, args, pin, kept=False):
    return json.loads(run([PYTHON, os.path.join(HERE, script)] + args + ["--json"], pin, kept))


AS_IS = "allocator as it is"
KEPT_MODE = "allocator keeping freed memory"


class Figure:
    """One target: its figure per round, judged on the median (or, with `every_run`, on the worst
    round). `how` says where it ran (one core, unpinned) and with which allocator mode."""

    def __init__(self, label, target, unit, higher_is_better, how, every_run=False):
        self.label, self.target, self.unit, self.how = label, target, unit, how
        self.higher, self.every_run = higher_is_better, every_run
        self.values = []
        self.note = ""

    def line(self):
        where = f" [{self.how}]"
        if not self.values:
            goal = "" if self.target is None else f" (target {'≥' if self.higher else '≤'} {self.target:g}{self.unit})"
            return f"{self.label}: not measured{goal}{where}{self.note}"
        v = sorted(self.values)
        median = statistics.median(v)
        figure = f"{self.label}: {median:.3g}{self.unit} (median of {len(v)}; {v[0]:.3g} to {v[-1]:.3g})"
        if self.target is None:
            return figure + where + self.note
        judged = (v[0] if self.higher else v[-1]) if self.every_run else median
        reached = judged >= self.target if self.higher else judged <= self.target
        rule = "in every run" if self.every_run else "median"
        return (f"{figure} target {'≥' if self.higher else '≤'} {self.target:g}{self.unit} {rule}: "
                f"{'met' if reached else 'not met'}{where}{self.note}")


def exists(binary):
    return os.path.exists(binary)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--pin", default="0", help="the one CPU (taskset list) every one-core figure runs on (0)")
    args = ap.parse_args()
    b = os.path.join(args.build, "bench")
    names = ("metrics_bench", "pod_ble_bench", "gps_import_bench", "session_data_bench", "startup_bench",
             "player_analytics_bench", "segment_editor_bench", "exports_bench", "playback_bench",
             "devserver_club_bench")
    (metrics, pod, raw, stored, startup, analytics, editor, exports, playback, club) = (
        os.path.join(b, n) for n in names)
    pin = args.pin
    one = f"one core (CPU {pin})"
    synthetic = tempfile.mkdtemp(prefix="kv-targets-synthetic-")
    reader = tempfile.mkdtemp(prefix="kv-targets-reader-")
    files = tempfile.mkdtemp(prefix="kv-targets-files-")
    run([metrics, f"--peer-sessions={synthetic}"], None)
    run([pod, f"--peer-logs={files}"], None)
    run([raw, f"--peer-csv={files}"], None)
    run([raw, f"--peer-reader-sessions={reader}"], None)

    csv = Figure("raw CSV squad, 30 pod files to full rows, one-thread script / reader", 12, "×", True,
                 f"{one}, both; {AS_IS}", every_run=True)
    csv_all = Figure("  (the reader's processFiles over every core / the same script)", None, "×", True,
                     f"reader unpinned, script {one}; {AS_IS}")
    nine_pod = Figure("nine figures from the reader's columns of 30 pod files, numpy / calculator", 2.5, "×", True,
                      f"{one}, both; {KEPT_MODE}")
    nine_syn = Figure("nine figures over 30 synthetic traces, numpy / calculator", 2.5, "×", True,
                      f"{one}, both; {KEPT_MODE}")
    full_pod = Figure("full metric row, 72,000 points from the reader, per session", 1.5, " ms", False,
                      f"{one}, processor time; {KEPT_MODE}")
    full_syn = Figure("full metric row, 72,000-point synthetic trace, per session", 1.5, " ms", False,
                      f"{one}, processor time; {KEPT_MODE}")
    squad = Figure("stored forms, 30 players × 2 h", 800, " ms", False, f"{one}, processor time; {AS_IS}")
    logs = {kept: Figure(f"binary pod log of 2 h, numpy frombuffer / parser", 1.5 if not kept else None, "×", True,
                         f"{one}, both; {KEPT_MODE if kept else 'glibc ' + AS_IS}") for kept in (False, True)}
    track_ui = Figure("map track page, 72,000 points, UI thread", 8, " ms", False, f"{one}; {AS_IS}")
    track_worker = Figure("map track, 72,000 points, worker", 60, " ms", False, f"{one}; {AS_IS}")
    timeline = Figure("analytics timeline, 2 h (7,200 cached rows), UI thread after the reply: build and paint", 6,
                      " ms", False, f"{one}; {AS_IS}")
    chart = Figure("segment chart paint, 72,000 points", 8, " ms", False, f"{one}; {AS_IS}")
    session_csv = Figure("session CSV export, 30 players × 11 rows", 4, " ms", False, f"{one}; {AS_IS}")
    playback_csv = Figure("playback CSV, 54,000 points", 30, " ms", False, f"{one}; {AS_IS}")
    tick = Figure("first 10× playback tick", 4, " ms", False, f"{one}; {AS_IS}")
    steady = Figure("  (a 10× playback tick once playing)", None, " ms", False, f"{one}; {AS_IS}")
    first = Figure("start-up of korvane_app to its welcome window", 350, " ms", False, f"unpinned; {AS_IS}")
    rss = Figure("resident memory of korvane_app 5 s after its welcome window", 80, " MiB", False,
                 f"unpinned; {AS_IS}")
    rows = Figure("session list of 2,000 sessions ready after its data arrive", 100, " ms", False, f"unpinned; {AS_IS}")
    get_session = Figure("GET_SESSION first page, keep-alive HTTP", 10, " ms", False,
                         f"client and server unpinned; {AS_IS}")

    for r in range(args.rounds):
        print(f"round {r + 1} of {args.rounds}", file=sys.stderr)
        c = bench_ms(raw, "^BM_RawCsvSquadFilesOneByOne/", pin, reps=1)["BM_RawCsvSquadFilesOneByOne"]
        s = peer("raw_csv.py", [files, "--rounds", "1"], pin)["squad_ms"]
        csv.values.append(s / c)
        c_all = bench_ms(raw, "^BM_RawCsvSquadFiles/", None, reps=1)["BM_RawCsvSquadFiles"]
        csv_all.values.append(s / c_all)

        m = bench_ms(raw, "^BM_Peer_(NineFigures|FullRow)ReaderOutput$", pin, True, per=30, cpu=True)
        p = peer("nine_figures.py", [reader], pin, True)["nine_figures_ms"]
        nine_pod.values.append(p / m["BM_Peer_NineFiguresReaderOutput"])
        full_pod.values.append(m["BM_Peer_FullRowReaderOutput"])

        m = bench_ms(metrics, "^BM_Peer_(NineFigures|FullRow)$", pin, True, per=30, cpu=True)
        p = peer("nine_figures.py", [synthetic], pin, True)["nine_figures_ms"]
        nine_syn.values.append(p / m["BM_Peer_NineFigures"])
        full_syn.values.append(m["BM_Peer_FullRow"])

        squad.values.append(bench_ms(stored, "^BM_Squad30/", pin, cpu=True, reps=1)["BM_Squad30"])

        for kept in (False, True):
            parse = bench_ms(pod, "^BM_ParseClean2h/64$", pin, kept)["BM_ParseClean2h/64"]
            numpy_ms = peer("binary_logs.py", [files], pin, kept)["parse_ms"]
            logs[kept].values.append(numpy_ms / parse)

        if exists(analytics):
            t = bench_ms(analytics, "^BM_(TrackForTheMapPage/72000|TrackOnTheWorker/72000|TimelineBuildAndPaint/7200)$", pin)
            track_ui.values.append(t["BM_TrackForTheMapPage/72000"])
            track_worker.values.append(t["BM_TrackOnTheWorker/72000"])
            timeline.values.append(t["BM_TimelineBuildAndPaint/7200"])
        if exists(editor):
            chart.values.append(bench_ms(editor, "^BM_VelocityChartPaint/72000$", pin)["BM_VelocityChartPaint/72000"])
        if exists(exports):
            t = bench_ms(exports, "^BM_(SessionCsvExport|PlaybackCsv)$", pin)
            session_csv.values.append(t["BM_SessionCsvExport"])
            playback_csv.values.append(t["BM_PlaybackCsv"])
        if exists(playback):
            t = bench_ms(playback, "^BM_(First)?ReplayTick10x(/|$)", pin, reps=1)
            tick.values.append(t["BM_FirstReplayTick10x"])
            steady.values.append(t["BM_ReplayTick10x"])
        if exists(startup):
            t = bench_runs(startup, "^BM_ProgramWelcomeAndRss/", None, reps=1, display=True)
            if t:
                first.how = rss.how = f"unpinned, {t[0].get('label', '')}; {AS_IS}"
                first.values.append(t[0]["ms"])
                rss.values.append(t[0]["rss_MiB"])
            rows.values.append(bench_ms(startup, "^BM_SessionList2000/", None, reps=1)["BM_SessionList2000"])
        if exists(club):
            get_session.values.append(
                bench_ms(club, "^GetSessionFirstPageKeepAlive/", None, reps=1)["GetSessionFirstPageKeepAlive"])

    print("== targets")
    for f in (csv, csv_all, nine_pod, nine_syn, full_pod, full_syn, squad, logs[False], logs[True], track_ui,
              track_worker, timeline, chart, session_csv, playback_csv, tick, steady, first, rss, rows, get_session):
        print(f.line())
    print(f"(raw CSV script: {peer('raw_csv.py', [files, '--rounds', '1'], pin)['reader']}, one thread; "
          f"pod files: 30 raw text logs of 72,000 lines and a binary log of 2 h, generated)")


if __name__ == "__main__":
    main()
