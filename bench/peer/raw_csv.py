#!/usr/bin/python3
"""Pod raw text logs to points and the nine figures, with pandas (numpy's loadtxt without it):
the peer of the raw CSV squad benchmark.

Reads every *.csv of DIR (the files `gps_import_bench --peer-csv=DIR` writes) from disk, turns
each into the sample columns the reader derives (smoothed speed, acceleration and deceleration,
distance, metabolic power, times with the day carried past midnight) and computes the nine
figures of bench/peer/nine_figures.py. Prints the wall time of the whole squad, best of --rounds.

usage: raw_csv.py DIR [--rounds N] [--json]
"""
import argparse
import glob
import io
import json
import os
import time

import numpy as np

from nine_figures import nine_figures

try:
    import pandas as pd
except ImportError:  # numpy alone
    pd = None

SAMPLE_S = 0.1
GRAVITY = 9.80665
POWER_CAP = 50.0
LOWEST_COST_SPEED = 0.1
SPIKE_DELTA = 5.0
KMH_ABOVE = 15.0
US_PER_DAY = 86_400_000_000


def read_table(path):
    """The numeric fields of every line: hours, minutes, seconds, then six or nine values."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.replace(b"$", b"").replace(b"*", b"").replace(b":", b",")
    if pd is not None:
        return pd.read_csv(io.BytesIO(text), header=None, dtype=np.float64, engine="c").to_numpy()
    return np.loadtxt(io.BytesIO(text), delimiter=",", dtype=np.float64, ndmin=2)


def metabolic_power(v, a):
    es = a / GRAVITY
    ec = ((((155.4 * es - 30.4) * es - 43.3) * es + 46.3) * es + 19.5) * es + 3.6
    p = np.minimum(ec * np.sqrt(es * es + 1) * v, POWER_CAP)
    return np.where(np.isfinite(v) & np.isfinite(a) & (v >= LOWEST_COST_SPEED) & (ec > 0), p, 0.0)


def session(path):
    t = read_table(path)
    us = ((t[:, 0] * 60 + t[:, 1]) * 60 * 1_000_000 + np.floor(t[:, 2] * 1000 + 0.5) * 1000).astype(np.int64)
    # Past midnight the time of day starts again: a later day.
    us += np.cumsum(np.diff(us, prepend=us[0]) < -US_PER_DAY // 2) * US_PER_DAY
    raw = t[:, 8]
    # Mean of the last five raw speeds (fewer at the start).
    c = np.cumsum(raw)
    window = np.minimum(np.arange(1, raw.size + 1), 5)
    v = (c - np.concatenate((np.zeros(5), c[:-5]))[: raw.size]) / window
    if v.max(initial=0) > KMH_ABOVE or (np.abs(np.diff(v)) > SPIKE_DELTA).any():
        v = repaired(v)
    signed = np.diff(v, prepend=v[0]) / SAMPLE_S
    return {"t_us": us, "speed": v, "accel": np.maximum(signed, 0), "decel": np.maximum(-signed, 0),
            "dist": SAMPLE_S * v, "power": metabolic_power(v, signed),
            "ax": t[:, 3], "ay": t[:, 4], "az": t[:, 5]}


def repaired(v):
    """Spike rejection sample by sample (km/h files are turned into m/s first)."""
    if v.max(initial=0) > KMH_ABOVE:
        v = v / 3.6
    out = v.copy()
    for i in range(1, out.size):
        if abs(out[i] - out[i - 1]) > SPIKE_DELTA:
            out[i] = out[i - 1]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--json", action="store_true", help="print one JSON object")
    args = ap.parse_args()
    paths = sorted(glob.glob(os.path.join(args.dir, "*.csv")))
    best = float("inf")
    for _ in range(args.rounds):
        start = time.perf_counter()
        figures = [nine_figures(session(p)) for p in paths]
        best = min(best, time.perf_counter() - start)
    reader = f"pandas {pd.__version__}" if pd is not None else f"numpy {np.__version__} loadtxt"
    if args.json:
        print(json.dumps({"squad_ms": best * 1000, "files": len(paths), "reader": reader,
                          "total_distance": sum(f["total_distance"] for f in figures)}))
    else:
        print(f"{reader}: {len(paths)} raw files to points and nine figures in {best * 1000:.0f} ms "
              f"(best of {args.rounds})")


if __name__ == "__main__":
    main()
