#!/usr/bin/env python3
"""Size targets across sources, targets and encoders: venc -targetsize against a single
encode at the same rate. Writes a Markdown table (docs/size-targets.md by default).

    bench/size/size_table.py [--build build] [--out docs/size-targets.md] [--quick]
                             [--only h264,vp9] [--max-rows N]

Sources are made with ffmpeg's test sources (moving pictures with grain, so the encoders need
their bits): lengths from 20 s to 3 min, 480p to 1080p and one short 4K. Every result must be
within 3 % of its target and never above it; each row also times a single encode at the rate
the target works out to, for the time the passes cost. Not run by ctest: it takes hours on two
cores in full (--quick: the shorter sources and the faster encoder settings).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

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
TARGETS_MB = [2, 5, 10, 25, 50, 100, 200]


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", default="docs/size-targets.md")
    ap.add_argument("--quick", action="store_true", help="sources of at most 60 s")
    ap.add_argument("--only", default="", help="encoders, comma-separated")
    ap.add_argument("--max-rows", type=int, default=0)
    a = ap.parse_args()
    venc = os.path.join(a.build, "bin", "venc")
    if not os.access(venc, os.X_OK):
        sys.exit(f"no {venc}: build venc first")
    encoders = [e for e in ENCODERS if not a.only or e in a.only.split(",")]
    rows = []
    with tempfile.TemporaryDirectory(prefix="size-bench-") as work:
        for name, w, h, seconds in SOURCES:
            if a.quick and seconds > 60:
                continue
            src = make_source(work, name, w, h, seconds)
            for enc in encoders:
                # targets the length can reach and that are no waste for it
                for mb in TARGETS_MB:
                    kbit = mb * 8000 / seconds
                    # from 150 kbit/s to half a bit per pixel and frame
                    if kbit < 150 or kbit > w * h * 25 * 0.5 / 1000:
                        continue
                    if a.max_rows and len(rows) >= a.max_rows:
                        break
                    opts, ext = ENCODERS[enc]
                    out = os.path.join(work, f"{name}-{enc}-{mb}.{ext}")
                    log = out + ".log"
                    target = mb * 1000000
                    code, took = run([venc, src] + opts.split() +
                                     ["-targetsize", str(target), "-o", out], log)
                    size = os.path.getsize(out) if code == 0 and os.path.exists(out) else 0
                    # one encode at the rate the target worked out to, for the time it costs
                    single = os.path.join(work, f"{name}-{enc}-{mb}-single.{ext}")
                    vopt = {"h264": "-x264encopts", "h265": "-x265encopts",
                            "vp9": "-vp9encopts"}.get(enc)
                    once = 0.0
                    rate = rate_of(log)
                    if rate and vopt:
                        sopts = opts.replace(vopt + " ", vopt + f" bitrate={rate}:")
                        _, once = run([venc, src] + sopts.split() + ["-o", single],
                                      single + ".log")
                    elif rate and enc == "av1":
                        # SVT-AV1 encodes once anyway: the first encode is its single pass
                        once = took
                    for f in (out, single):
                        if os.path.exists(f):
                            os.remove(f)
                    share = size / target * 100 if size else 0
                    ok = code == 0 and size <= target and share >= 97
                    rows.append((name, enc, mb, size, share, took, once, ok))
                    write_table(a.out, rows)
                    print(f"{name:11} {enc:5} {mb:4} MB  {size:>11}  {share:6.2f} %  "
                          f"{took:7.1f} s  (one encode {once:6.1f} s)  {'ok' if ok else 'MISS'}",
                          flush=True)
    write_table(a.out, rows)
    return 1 if any(not r[7] for r in rows) else 0


def write_table(path, rows):
    with open(path, "w") as f:
        f.write("# Size targets: results\n\n")
        f.write("Written by `bench/size/size_table.py` (not by hand): `venc -targetsize` on "
                "test sources (moving picture with grain, a tone), each result against its "
                "target, and the time against one encode at the rate the target worked out to "
                "(SVT-AV1 encodes once anyway). A row passes when the file is within 3 % of "
                "its target and not above it. 1 MB = 1 000 000 bytes.\n\n")
        f.write("| Source | Encoder | Target MB | Bytes | Of target | Time | One encode | "
                "Passes |\n|---|---|---|---|---|---|---|---|\n")
        for name, enc, mb, size, share, took, once, ok in rows:
            f.write(f"| {name} | {enc} | {mb} | {size} | {share:.2f} % | {took:.1f} s | "
                    f"{once:.1f} s | {'yes' if ok else '**no**'} |\n")
        missed = sum(1 for r in rows if not r[7])
        f.write(f"\n{len(rows)} rows, {missed} missed.\n")


if __name__ == "__main__":
    sys.exit(main())
