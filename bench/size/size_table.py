#!/usr/bin/env python3
"""Size targets across sources, targets and encoders: venc -targetsize against a single
encode at the same rate. Writes a Markdown table (docs/size-targets.md by default).

    bench/size/size_table.py [--build build] [--out docs/size-targets.md] [--quick]
                             [--only h264,vp9] [--sources 480p-20s,...]
                             [--jobs 6] [--max-rows N]

Sources are made with ffmpeg's test sources (moving pictures with grain, so the encoders need
their bits): lengths from 20 s to 3 min, 480p to 1080p and one short 4K. Every result must be
within 3 % of its target and never above it; each row also times a single encode at the rate
the target works out to, for the time the passes cost. Not run by ctest: it takes about an hour with
six encodes at once (--quick: the sources of at most a minute).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor, as_completed

SOURCES = [  # name, width, height, seconds
    ("480p-20s", 854, 480, 20),
    ("480p-60s", 854, 480, 60),
    ("576p-45s", 1024, 576, 45),
    ("720p-30s", 1280, 720, 30),
    ("720p-90s", 1280, 720, 90),
    ("720p-180s", 1280, 720, 180),
    ("1080p-20s", 1920, 1080, 20),
    ("1080p-60s", 1920, 1080, 60),
    ("1080p-120s", 1920, 1080, 120),
    ("2160p-20s", 3840, 2160, 20),
]
ENCODERS = {  # name: venc options before -targetsize, extension
    "h264": ("-ovc x264 -x264encopts preset=veryfast -oac lavc -lavcopts acodec=aac:abitrate=128 "
             "-of lavf -lavfopts format=mp4", "mp4"),
    "h265": ("-ovc x265 -x265encopts preset=ultrafast -oac lavc -lavcopts acodec=aac:abitrate=128 "
             "-of lavf -lavfopts format=mp4", "mp4"),
    "av1": ("-ovc av1 -av1encopts preset=12 -oac opus -lavcopts abitrate=96 -of lavf "
            "-lavfopts format=matroska", "mkv"),
    "vp9": ("-ovc vp9 -vp9encopts speed=8 -oac opus -lavcopts abitrate=96 -of lavf "
            "-lavfopts format=webm", "webm"),
}
SLOWNESS = {"h264": 1, "h265": 2, "av1": 0.5, "vp9": 3}  # encode time, roughly, for the order
TARGETS_MB = [2, 5, 10, 25, 50, 100, 200]
# The table's default: a few targets per source that together run from 2 MB to 200 MB and
# suit each length and picture size (--full: every target each source can reach).
PLAN_MB = {
    "480p-20s": [2, 10], "480p-60s": [5, 25], "576p-45s": [10, 50], "720p-30s": [25],
    "720p-90s": [50], "720p-180s": [100], "1080p-20s": [25, 100], "1080p-60s": [100],
    "1080p-120s": [200], "2160p-20s": [100],
}


def run(args, log):
    with open(log, "w") as f:
        start = time.monotonic()
        code = subprocess.call(args, stdout=f, stderr=subprocess.STDOUT)
        return code, time.monotonic() - start


def make_source(work, name, w, h, seconds):
    path = os.path.join(work, name + ".mkv")
    if not os.path.exists(path):
        subprocess.check_call([
            "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
            f"testsrc2=size={w}x{h}:rate=25:duration={seconds},noise=alls=10:allf=t",
            "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}",
            "-ac", "2", "-c:v", "libx264", "-qp", "0", "-preset", "ultrafast", "-c:a", "flac",
            path])
    return path


def rate_of(log):
    for line in open(log, errors="replace").read().replace("\r", "\n").splitlines():
        if "size target: video " in line:
            return int(line.split("size target: video ")[1].split()[0])
    return 0


def one_row(venc, work, job, timed):
    """Encode one source to one target, then (when timed) once at the rate it worked out to."""
    name, src, enc, mb = job
    opts, ext = ENCODERS[enc]
    out = os.path.join(work, f"{name}-{enc}-{mb}.{ext}")
    log = out + ".log"
    target = mb * 1000000
    code, took = run([venc, src] + opts.split() + ["-targetsize", str(target), "-o", out], log)
    size = os.path.getsize(out) if code == 0 and os.path.exists(out) else 0
    encodes = open(log, errors="replace").read().count("size target: video ")
    # one encode at the rate the target worked out to, for the time it costs
    single = os.path.join(work, f"{name}-{enc}-{mb}-single.{ext}")
    vopt = {"h264": "-x264encopts", "h265": "-x265encopts", "vp9": "-vp9encopts"}.get(enc)
    once = 0.0
    rate = rate_of(log)
    if not timed:
        pass
    elif rate and not vopt and encodes:
        # venc takes no rate for SVT-AV1 (it has a quality scale): its encodes are all alike
        once = took / encodes
    elif rate:
        sopts = opts.replace(vopt + " ", vopt + f" bitrate={rate}:")
        _, once = run([venc, src] + sopts.split() + ["-o", single], single + ".log")
    for f in (out, single, log, single + ".log"):
        if os.path.exists(f):
            os.remove(f)
    share = size / target * 100 if size else 0
    ok = code == 0 and size <= target and share >= 97
    return (name, enc, mb, size, share, took, once, encodes, ok)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", default="docs/size-targets.md")
    ap.add_argument("--quick", action="store_true", help="sources of at most 60 s")
    ap.add_argument("--only", default="", help="encoders, comma-separated")
    ap.add_argument("--sources", default="", help="source names, comma-separated")
    ap.add_argument("--jobs", type=int, default=6, help="encodes at once (default 6)")
    ap.add_argument("--full", action="store_true", help="every target each source can reach")
    ap.add_argument("--single", choices=["all", "small"], default="small",
                    help="time one encode beside every row, or only beside the sources of at "
                         "most 720p and 30 s (default: small; the long ones take long enough)")
    ap.add_argument("--max-rows", type=int, default=0)
    a = ap.parse_args()
    venc = os.path.abspath(os.path.join(a.build, "bin", "venc"))
    if not os.access(venc, os.X_OK):
        sys.exit(f"no {venc}: build venc first")
    encoders = [e for e in ENCODERS if not a.only or e in a.only.split(",")]
    order = {n: i for i, (n, *_rest) in enumerate(SOURCES)}
    rows = []
    with tempfile.TemporaryDirectory(prefix="size-bench-") as work:
        sources = [s for s in SOURCES if not (a.quick and s[3] > 60) and
                   (not a.sources or s[0] in a.sources.split(","))]
        with ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            paths = dict(zip([s[0] for s in sources],
                             pool.map(lambda s: make_source(work, *s), sources)))
        jobs = []
        for name, w, h, seconds in sources:
            for enc in encoders:
                # targets the length can reach and that are no waste for it:
                # from 150 kbit/s to half a bit per pixel and frame
                for mb in TARGETS_MB if a.full else PLAN_MB[name]:
                    kbit = mb * 8000 / seconds
                    if kbit < 150 or kbit > w * h * 25 * 0.5 / 1000:
                        continue
                    timed = a.single == "all" or w * h * seconds <= 1280 * 720 * 30
                    jobs.append(((name, paths[name], enc, mb), w * h * seconds * SLOWNESS[enc],
                                 timed))
        # the cheapest first, so a run cut short has the most rows
        jobs.sort(key=lambda j: j[1])
        if a.max_rows:
            jobs = jobs[:a.max_rows]
        with ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            futures = [pool.submit(one_row, venc, work, j, timed) for j, _cost, timed in jobs]
            for f in as_completed(futures):
                r = f.result()
                rows.append(r)
                rows.sort(key=lambda r: (order[r[0]], list(ENCODERS).index(r[1]), r[2]))
                write_table(a.out, rows)
                name, enc, mb, size, share, took, once, encodes, ok = r
                print(f"{name:11} {enc:5} {mb:4} MB  {size:>11}  {share:6.2f} %  "
                      f"{took:7.1f} s  (one encode {once:6.1f} s, {encodes} encodes)  "
                      f"{'ok' if ok else 'MISS'}", flush=True)
    write_table(a.out, rows)
    return 1 if any(not r[8] for r in rows) else 0


def write_table(path, rows):
    with open(path, "w") as f:
        f.write("# Size targets: results\n\n")
        f.write("Written by `bench/size/size_table.py` (not by hand): `venc -targetsize` on "
                "test sources (moving picture with grain, a tone), each result against its "
                "target, and the time against one encode at the rate the target worked out to "
                "(SVT-AV1, which venc gives no rate of its own: the run's time per encode). "
                "Encodes counts every encode of the run (a first pass included). A row passes "
                "when the file is within 3 % of its target and not above it. "
                "1 MB = 1 000 000 bytes.\n\n")
        f.write("| Source | Encoder | Target MB | Bytes | Of target | Encodes | Time | "
                "One encode | Passes |\n|---|---|---|---|---|---|---|---|---|\n")
        for name, enc, mb, size, share, took, once, encodes, ok in rows:
            single = f"{once:.1f} s" if once else "not timed"
            f.write(f"| {name} | {enc} | {mb} | {size} | {share:.2f} % | {encodes} | "
                    f"{took:.1f} s | {single} | {'yes' if ok else '**no**'} |\n")
        missed = sum(1 for r in rows if not r[8])
        f.write(f"\n{len(rows)} rows, {missed} missed.\n")
        f.write("\n| Encoder | Rows | Of target, lowest - highest | Encodes, mean | "
                "Time against one encode, mean (rows timed) |\n|---|---|---|---|---|\n")
        for enc in ENCODERS:
            mine = [r for r in rows if r[1] == enc and r[3]]
            if not mine:
                continue
            timed = [r[5] / r[6] for r in mine if r[6]]
            ratio = f"{sum(timed) / len(timed):.2f} x ({len(timed)})" if timed else "-"
            f.write(f"| {enc} | {len(mine)} | {min(r[4] for r in mine):.2f} - "
                    f"{max(r[4] for r in mine):.2f} % | "
                    f"{sum(r[7] for r in mine) / len(mine):.1f} | {ratio} |\n")


if __name__ == "__main__":
    sys.exit(main())
