#!/usr/bin/python3
"""Nine session figures per GPS session, vectorised with numpy: the peer of the metrics benchmark.

Reads the sessions `metrics_bench --peer-sessions=DIR` writes into memory as bytes, times the
nine figures per session from those bytes (the columns made with frombuffer inside the timer;
best of several rounds over all sessions), checks them against the calculator's figures in
DIR/figures.json and, given the benchmark's JSON output, prints both times and the ratio.

usage: nine_figures.py DIR [--calculator BENCH_JSON] [--rounds N] [--json]
"""
import argparse
import glob
import json
import os
import time

import numpy as np

SPEED_CEILING = 12.5           # m/s; faster samples are GPS glitches
HSR_SPEED, SPRINT_SPEED = 2.5, 4.4  # m/s
HIGH_ACCEL, HIGH_DECEL = 3.0, 3.0   # m/s²
MIN_EFFORT_MS = 300            # shorter runs are not efforts
POWER_SCORE_MIN_SPEED = 1.0    # m/s
NOMINAL_STEP_S = 0.1           # 10 Hz
BODY_MASS_KG = 78.0
J_PER_KCAL = 4184.0

COLUMNS = ("speed", "accel", "decel", "dist", "power", "ax", "ay", "az")


def read_session(stem):
    """The session's two files as bytes, as a loaded recording sits in memory."""
    with open(stem + ".i8", "rb") as times, open(stem + ".f8", "rb") as values:
        return times.read(), values.read()


def columns(files):
    t_us = np.frombuffer(files[0], dtype="<i8")
    cols = np.frombuffer(files[1], dtype="<f8").reshape(len(COLUMNS), t_us.size)
    return {"t_us": t_us, "all": cols, **dict(zip(COLUMNS, cols))}


def count_efforts(t_us, inside):
    """Runs of consecutive True samples lasting at least MIN_EFFORT_MS."""
    edges = np.diff(inside.astype(np.int8), prepend=0, append=0)
    starts = np.flatnonzero(edges == 1)
    ends = np.flatnonzero(edges == -1) - 1
    return int(np.count_nonzero((t_us[ends] - t_us[starts]) // 1000 >= MIN_EFFORT_MS))


def finite_or_none(x):
    """Where x is finite; None when it is everywhere (then nothing needs masking)."""
    m = np.isfinite(x)
    return None if m.all() else m


def both(*masks):
    """The AND of the masks given (None stands for all True); None when every one is None."""
    out = None
    for m in masks:
        if m is not None:
            out = m if out is None else out & m
    return out


def nine_figures(s):
    """The nine figures of the calculator's core sweep. Like it, values that are not finite are
    looked for once (here a column at a time) and masked only where there are some."""
    v, d, a, dec, p = s["speed"], s["dist"], s["accel"], s["decel"], s["power"]
    t_us = s["t_us"]
    xyz = s["all"][5:8] if "all" in s else np.stack((s["ax"], s["ay"], s["az"]))
    fv, fd, fa, fdec, fp = (finite_or_none(x) for x in (v, d, a, dec, p))
    fxyz = both(*(finite_or_none(x) for x in xyz))

    plausible = both(fv, fd, v <= SPEED_CEILING)
    total = np.sum(d, where=plausible)
    hsr = np.sum(d, where=plausible & (v > HSR_SPEED))
    sprint = np.sum(d, where=plausible & (v > SPRINT_SPEED))
    finite_v = v if fv is None else v[fv]
    max_speed = finite_v.max() if finite_v.size else 0.0

    # Acceleration efforts: samples with both values readable; a glitch neither ends nor extends a run.
    ok = both(fa, fdec)
    if ok is None:
        accels = count_efforts(t_us, (a > HIGH_ACCEL) & (dec < HIGH_ACCEL))
    else:
        accels = count_efforts(t_us[ok], (a[ok] > HIGH_ACCEL) & (dec[ok] < HIGH_ACCEL))
    if fdec is None:
        decels = count_efforts(t_us, dec > HIGH_DECEL)
    else:
        decels = count_efforts(t_us[fdec], dec[fdec] > HIGH_DECEL)

    # Energy: power integrated over each sample's interval (nominal when the gap is implausible).
    step_ms = np.diff(t_us) // 1000
    step_s = np.where((step_ms >= 1) & (step_ms < 2000), step_ms / 1000.0, NOMINAL_STEP_S)
    joules_per_kg = np.sum(p[1:] * step_s) if fp is None else np.sum(p[1:] * step_s, where=fp[1:])
    energy = joules_per_kg / J_PER_KCAL * BODY_MASS_KG

    moving = both(fv, v > POWER_SCORE_MIN_SPEED, fp)
    power_score = p[moving].mean() if moving.any() else None

    # Player load: magnitude of the change of the tri-axial acceleration.
    jerk = np.sqrt((np.diff(xyz, axis=1) ** 2).sum(axis=0))
    load = np.sum(jerk) if fxyz is None else np.sum(jerk, where=fxyz[1:] & fxyz[:-1])
    player_load = load / 100 if v.size >= 2 and load != 0 else None

    return {"total_distance": total, "hsr_distance": hsr, "sprint_distance": sprint, "max_speed": max_speed,
            "accelerations": accels, "decelerations": decels, "energy_kcal": energy,
            "power_score": power_score, "player_load": player_load}


def largest_difference(ours, theirs):
    worst = 0.0
    for mine, other in zip(ours, theirs):
        for key, value in other.items():
            if value is None or mine[key] is None:
                if (value is None) != (mine[key] is None):
                    raise SystemExit(f"{key}: {mine[key]} here, {value} in the calculator")
                continue
            worst = max(worst, abs(float(mine[key]) - value) / max(abs(value), 1e-300))
    return worst


def calculator_ms(bench_json, name):
    with open(bench_json) as f:
        runs = json.load(f)["benchmarks"]
    times = [r["real_time"] for r in runs if r["name"].split("/")[0] == name and r.get("run_type") == "iteration"]
    if not times:
        return None
    run = next(r for r in runs if r["name"].split("/")[0] == name)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return min(times) * scale / run["sessions"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--calculator", help="metrics_bench --benchmark_out JSON")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--json", action="store_true", help="print one JSON object")
    args = ap.parse_args()

    stems = sorted(f[:-3] for f in glob.glob(os.path.join(args.dir, "session_*.i8")))
    sessions = [read_session(stem) for stem in stems]
    best = float("inf")
    for _ in range(args.rounds):
        start = time.perf_counter()
        figures = [nine_figures(columns(s)) for s in sessions]
        best = min(best, time.perf_counter() - start)
    numpy_ms = best * 1000 / len(sessions)

    with open(os.path.join(args.dir, "figures.json")) as f:
        difference = largest_difference(figures, json.load(f))
    if args.json:
        print(json.dumps({"nine_figures_ms": numpy_ms, "sessions": len(sessions), "difference": difference}))
        return
    print(f"numpy {np.__version__}: nine figures {numpy_ms:.3f} ms per session "
          f"({len(sessions)} sessions, best of {args.rounds}); largest relative difference {difference:.1e}")
    if args.calculator:
        for label, name in (("nine figures as the application calls them", "BM_Peer_NineFigures"),
                            ("nine figures over columns built beforehand", "BM_Peer_NineFigures_columns"),
                            ("nine figures, single functions", "BM_Peer_NineFigures_singleFunctions"),
                            ("full row", "BM_Peer_FullRow"),
                            ("building the columns", "BM_Peer_BuildColumns")):
            ms = calculator_ms(args.calculator, name)
            if ms is not None:
                print(f"calculator, {label}: {ms:.3f} ms per session; "
                      f"numpy nine figures / this = {numpy_ms / ms:.2f}")


if __name__ == "__main__":
    main()
