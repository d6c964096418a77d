#!/usr/bin/python3
"""A pod binary log of 64-byte records read with numpy's frombuffer: the peer of the binary
log parser's benchmark.

Reads DIR/log_64.bin (written by `pod_ble_bench --peer-logs=DIR`) into memory once, then times
frombuffer over the bytes, the head test (year 2022 to 2030, month, day) and the columns the
parser gives (packet id, time in microseconds of the naive wall clock, position, speed, the six
axes and the three filtered ones, as int64 and float64). Best of --rounds.

usage: binary_logs.py DIR [--rounds N] [--json]
"""
import argparse
import json
import os
import time

import numpy as np

RECORD = np.dtype([("packet_id", "<u4"), ("year", "<u2"), ("month", "u1"), ("day", "u1"),
                   ("hour", "u1"), ("minute", "u1"), ("second", "u1"), ("ms", "<u2"),
                   ("latitude", "<f4"), ("longitude", "<f4"), ("speed", "<f4"), ("axes", "<f4", (6,)),
                   ("filtered", "<f4", (3,)), ("pad", "V3")])
assert RECORD.itemsize == 64


def parse(data):
    r = np.frombuffer(data, dtype=RECORD, count=len(data) // RECORD.itemsize)
    ok = ((r["year"] >= 2022) & (r["year"] <= 2030) & (r["month"] >= 1) & (r["month"] <= 12) &
          (r["day"] >= 1) & (r["day"] <= 31))
    r = r[ok]
    days = ((r["year"] - 1970).astype("timedelta64[Y]").astype("timedelta64[M]") +
            (r["month"] - 1).astype("timedelta64[M]") + np.datetime64("1970-01", "M")).astype("datetime64[D]")
    days = days + (r["day"] - 1).astype("timedelta64[D]")
    us = (days.astype(np.int64) * 86_400_000_000 +
          ((r["hour"].astype(np.int64) * 60 + r["minute"]) * 60 + r["second"]) * 1_000_000 +
          r["ms"].astype(np.int64) * 1000)
    axes = r["axes"].astype(np.float64)
    filtered = r["filtered"].astype(np.float64)
    return {"packet_id": r["packet_id"].astype(np.int64), "t_us": us,
            "latitude": r["latitude"].astype(np.float64), "longitude": r["longitude"].astype(np.float64),
            "speed": r["speed"].astype(np.float64),
            **{name: axes[:, k].copy() for k, name in enumerate(("ax", "ay", "az", "gx", "gy", "gz"))},
            **{name: filtered[:, k].copy() for k, name in enumerate(("fax", "fay", "faz"))}}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--json", action="store_true", help="print one JSON object")
    args = ap.parse_args()
    with open(os.path.join(args.dir, "log_64.bin"), "rb") as f:
        data = f.read()
    best = float("inf")
    for _ in range(args.rounds):
        start = time.perf_counter()
        columns = parse(data)
        best = min(best, time.perf_counter() - start)
    records = int(columns["t_us"].size)
    if args.json:
        print(json.dumps({"parse_ms": best * 1000, "records": records}))
    else:
        print(f"numpy {np.__version__} frombuffer: {records} records in {best * 1000:.2f} ms (best of {args.rounds})")


if __name__ == "__main__":
    main()
