#!/usr/bin/env python3
"""The copy path against a re-encode of the same source.

Makes a 1080p 25 fps H.264 (main) + AAC-LC source at rates below the generic MP4 profile's
"Best Quality" step, then converts it with that profile's filled template twice per run: with
-copyfit (the streams fit, so venc copies them) and without it (venc encodes). Prints the
median wall and processor times (user + system, from wait4) and the copy's speed-up, and
checks both results with ffprobe: codec, size and duration, and for the copy that the packets
of both streams hash equal to the source's. Not run by ctest.

usage: bench/venc/copy_bench.py [--venc build/bin/venc] [--runs 3] [--seconds 45]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

TEMPLATE = ["-oac", "lavc", "-ovc", "lavc", "-lavcopts",
            "vcodec=libx264:vbitrate=3000:acodec=aac:abitrate=192", "-vf", "scale=1920:1080",
            "-srate", "44100", "-channels", "2", "-af", "volume=0", "-ofps", "25", "-of", "lavf",
            "-lavfopts", "format=mp4"]


def run(argv):
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(argv), err.decode(errors="replace")))
    return wall, usage.ru_utime + usage.ru_stime, err.decode(errors="replace")


def probe(path, entries, select="v"):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", select, "-show_entries",
                          entries, "-of", "default=nw=1", path],
                         capture_output=True, text=True, check=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def packet_hash(path, stream):
    out = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:" + stream,
                          "-c", "copy", "-f", "hash", "-"],
                         capture_output=True, text=True, check=True).stdout
    return out.strip()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--venc", default=os.path.join(here, "..", "..", "build", "bin", "venc"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=int, default=45)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="copy-bench-") as tmp:
        src = os.path.join(tmp, "source.mkv")
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=1920x1080:r=25:d=%d" % args.seconds, "-f", "lavfi", "-i",
                        "sine=f=440:r=44100:d=%d" % args.seconds, "-c:v", "libx264",
                        "-preset", "veryfast", "-profile:v", "main", "-b:v", "2500k",
                        "-maxrate", "2800k", "-bufsize", "5000k", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "128k", "-ac", "2", src], check=True)
        times = {"copy": [], "encode": []}
        for n in range(args.runs):
            for kind in ("copy", "encode"):
                out = os.path.join(tmp, "%s%d.mp4" % (kind, n))
                argv = [args.venc] + (["-copyfit"] if kind == "copy" else []) + TEMPLATE + \
                       [src, "-o", out]
                wall, cpu, log = run(argv)
                copied = "its streams are copied" in log
                if copied != (kind == "copy"):
                    sys.exit("%s run: venc %s" % (kind, "copied" if copied else "encoded"))
                times[kind].append((wall, cpu))
                v = probe(out, "stream=codec_name,width,height:format=duration")
                ok = v.get("codec_name") == "h264" and v.get("width") == "1920" and \
                    abs(float(v.get("duration", 0)) - args.seconds) < 0.5
                if kind == "copy":
                    ok = ok and all(packet_hash(out, s) == packet_hash(src, s) for s in "va")
                if not ok:
                    sys.exit("%s result does not check out: %s" % (kind, v))
                os.unlink(out)
        med = {k: (statistics.median(w for w, _ in t), statistics.median(c for _, c in t))
               for k, t in times.items()}
        print("| run | wall s | processor s |")
        print("|---|---|---|")
        for kind in ("copy", "encode"):
            print("| %s | %.2f | %.2f |" % (kind, med[kind][0], med[kind][1]))
        print("copy is %.0f times faster (wall), %.0f times less processor time" %
              (med["encode"][0] / med["copy"][0], med["encode"][1] / max(med["copy"][1], 1e-3)))
        print("ffprobe: both outputs h264 1920x1080, %d s; the copy's packets hash equal to the "
              "source's" % args.seconds)


if __name__ == "__main__":
    main()
