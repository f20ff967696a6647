#!/usr/bin/env python3
"""Rows side by side against one after the other, and adding many files against ffprobe.

    bench/batch/parallel_batch.py [--build build] [--cores 0,1] [--clips 8] [--seconds 30]
                                  [--runs 3] [--profiles disc-dvd,generic-avi,generic-mp4]
                                  [--add 100] [--out docs/parallel-batch.md]

A batch of N clips of S seconds (640x480, 25 fps, moving test picture with grain, stereo sine)
goes through each profile with videoconverter-cli --jobs 1 and --jobs auto, pinned to the given
cores with taskset (two cores stand for a two-core machine). Wall time and processor time (the
children's user + system) are the median of the runs. Then --add files are added through the
engine and timed against ffprobe over the same files one after another (bench/engine/
engine_bench). Writes a Markdown table. Not run
by ctest: several minutes even on an idle machine.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_clip(path, seconds, size="640x480"):
    subprocess.check_call([
        "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"testsrc2=size={size}:rate=25:duration={seconds},noise=alls=8:allf=t",
        "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}",
        "-ac", "2", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "mp3", "-shortest", path])


def timed(args, env):
    """Wall seconds and the children's processor seconds of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    code = subprocess.call(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return code, wall, cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--clips", type=int, default=8)
    ap.add_argument("--seconds", type=int, default=30)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--profiles", default="disc-dvd,generic-avi,generic-mp4")
    ap.add_argument("--add", type=int, default=100)
    ap.add_argument("--out", default="")
    a = ap.parse_args()

    cli = os.path.abspath(os.path.join(a.build, "bin", "videoconverter-cli"))
    work = tempfile.mkdtemp(prefix="vc-parallel-bench-")
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               VC_RUNTIME_DIR=os.path.join(work, "runtime"))
    os.makedirs(env["VC_RUNTIME_DIR"], mode=0o700)
    pin = ["taskset", "-c", a.cores] if a.cores else []
    rows = []
    try:
        clip = os.path.join(work, "clip.avi")
        make_clip(clip, a.seconds)
        sources = []
        for i in range(a.clips):
            p = os.path.join(work, "in", f"clip{i:02d}.avi")
            os.makedirs(os.path.dirname(p), exist_ok=True)
            shutil.copyfile(clip, p)
            sources.append(p)
        for profile in a.profiles.split(","):
            figures = {}
            for jobs in ("1", "auto"):
                walls, cpus = [], []
                for n in range(a.runs):
                    out = os.path.join(work, f"out-{profile}-{jobs}-{n}")
                    code, wall, cpu = timed(
                        pin + [cli, "-q", "--jobs", jobs, "-p", profile, "-o", out] + sources, env)
                    if code != 0:
                        print(f"{profile} --jobs {jobs}: exit {code}", file=sys.stderr)
                    made = len(os.listdir(out)) if os.path.isdir(out) else 0
                    if made != a.clips:
                        print(f"{profile} --jobs {jobs}: {made} of {a.clips} files",
                              file=sys.stderr)
                    shutil.rmtree(out, ignore_errors=True)
                    walls.append(wall)
                    cpus.append(cpu)
                    print(f"{profile} --jobs {jobs} run {n + 1}: {wall:.1f} s wall, "
                          f"{cpu:.1f} s cpu", file=sys.stderr)
                figures[jobs] = (statistics.median(walls), statistics.median(cpus))
            w1, c1 = figures["1"]
            wa, ca = figures["auto"]
            rows.append((profile, w1, c1, wa, ca, w1 / wa if wa > 0 else 0))

        add_rows = []
        if a.add > 0:
            # bench/engine/engine_bench adds the files through the engine and runs ffprobe over
            # the same files one after another (it also times a small batch of 1 clip).
            bench = os.path.abspath(os.path.join(a.build, "bench", "engine_bench"))
            ours, theirs = [], []
            for n in range(a.runs):
                text = subprocess.run(pin + [bench, str(a.add), "1"], env=env,
                                      capture_output=True, text=True).stdout
                for line in text.splitlines():
                    if line.startswith("add files, per file"):
                        ours.append(float(line.split()[-2]) * a.add / 1000)
                    elif line.startswith("ffprobe, per file"):
                        theirs.append(float(line.split()[-2]) * a.add / 1000)
                print(text, file=sys.stderr)
            if ours and theirs:
                add_rows.append((a.add, statistics.median(ours), statistics.median(theirs)))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    lines = [f"Batch of {a.clips} x {a.seconds} s clips (640x480), `taskset -c {a.cores}`, "
             f"median of {a.runs} runs.", "",
             "| Profile | One at a time: wall s | processor s | Auto: wall s | processor s "
             "| Faster |", "|---|---|---|---|---|---|"]
    for p, w1, c1, wa, ca, x in rows:
        lines.append(f"| {p} | {w1:.1f} | {c1:.1f} | {wa:.1f} | {ca:.1f} | {x:.2f}x |")
    for n, ours, theirs in add_rows:
        lines += ["", "| Adding | ours s | ffprobe one after another s | ratio |",
                  "|---|---|---|---|", f"| {n} files | {ours:.1f} | {theirs:.1f} | "
                  f"{ours / theirs if theirs > 0 else 0:.2f} |"]
    text = "\n".join(lines) + "\n"
    print(text)
    if a.out:
        with open(a.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
