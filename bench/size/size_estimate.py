#!/usr/bin/env python3
"""The window's "about N MB" against the file each shipped profile really makes.

Makes the reference clips (lavfi sources, so that every run has the same material), converts
each with the command line at every listed profile's saved default choices (a fresh settings
folder per run), and prints per clip and profile: the predicted size the engine sent with its
progress (`predicted_bytes` of the --json progress events; "-" when it gives none), the size
of the file made, and the ratio result / estimate. A ratio outside 0.7 .. 1.3 misses the
+-30 % goal. The table in docs/size-estimate.md is this script's output. Not run by ctest.

usage: bench/size/size_estimate.py [--cli build/bin/videoconverter-cli] [--seconds 10]
                                   [--profiles generic-mp4,generic-mpeg1,...]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

# The reference clips: the test pattern the suite converts everywhere, and a busier picture
# (moving fractal with noise) that compresses about as badly as filmed material.
CLIPS = {
    "testsrc 640x480": "testsrc=size=640x480:rate=25",
    "busy 640x480": "mandelbrot=size=640x480:rate=25,noise=alls=12:allf=t",
}


def make_clip(folder, name, source, seconds):
    path = os.path.join(folder, name.replace(" ", "-") + ".mkv")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    source,
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-t",
                    str(seconds), "-c:v", "ffv1", "-c:a", "pcm_s16le", path], check=True)
    return path


def profiles(cli):
    out = subprocess.run([cli, "--list-profiles"], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and parts[2] not in ("original",) and "img" not in parts[2]:
            yield parts[2]


def convert(cli, clip, profile, folder):
    out = os.path.join(folder, "out")
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               VC_RUNTIME_DIR=os.path.join(folder, "run"))
    os.makedirs(env["VC_RUNTIME_DIR"], exist_ok=True)
    proc = subprocess.run([cli, "--json", "-p", profile, "-o", out, clip], env=env,
                          capture_output=True, text=True)
    predicted = None
    made = None
    for line in proc.stdout.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("event") == "progress" and event.get("predicted_bytes"):
            predicted = event["predicted_bytes"]
        if event.get("event") == "result" and event.get("output"):
            made = event["output"]
    size = os.path.getsize(made) if made and os.path.exists(made) else None
    return predicted, size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/bin/videoconverter-cli")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--profiles", default="")
    args = parser.parse_args()
    chosen = [p for p in args.profiles.split(",") if p] or list(profiles(args.cli))
    with tempfile.TemporaryDirectory() as work:
        clips = {n: make_clip(work, n, s, args.seconds) for n, s in CLIPS.items()}
        print("| clip | profile | estimate (bytes) | result (bytes) | result / estimate |")
        print("|---|---|---|---|---|")
        for name, clip in clips.items():
            for profile in chosen:
                with tempfile.TemporaryDirectory(dir=work) as run:
                    predicted, size = convert(args.cli, clip, profile, run)
                ratio = f"{size / predicted:.2f}" if predicted and size else "-"
                print(f"| {name} | {profile} | {predicted or '-'} | {size or 'failed'} | "
                      f"{ratio} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
