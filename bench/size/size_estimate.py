#!/usr/bin/env python3
"""The window's "about N MB" against the file each shipped profile really makes.

Makes the reference clips (lavfi sources, so that every run has the same material), converts
each with the command line at every shipped profile's saved default choices (a fresh settings
folder per run, at most --jobs conversions at once), and prints per clip and profile: the
predicted size the engine sent with its progress (`predicted_bytes` of the --json progress
events; "-" when it gives none), the size of the file made, and the ratio result / estimate.
A ratio outside 0.7 .. 1.3 misses the +-30 % goal. The tables in docs/size-estimate.md are
this script's output. Not run by ctest.

--results TABLE takes the results of an earlier run's table (the same clips, profiles and
seconds) and only this run's estimates, each conversion stopped (SIGINT, the CLI's Stop) at its
first estimate: a changed estimate checked against files already measured, in minutes.

--steps converts at every video quality step instead of the default one, and --calibrate adds
the columns the estimate's table of rates is made from: the output's picture size and frame
rate, its video and sound bytes (summed over the packets, as ffprobe reads them) and the video's
bits per pixel and frame.

usage: bench/size/size_estimate.py [--cli build/bin/videoconverter-cli] [--seconds 4]
                                   [--profiles generic-mp4,disc-vcd,...] [--clips busy-640x480]
                                   [--jobs 6] [--steps] [--calibrate]
"""
import argparse
import concurrent.futures
import json
import os
import signal
import subprocess
import sys
import tempfile

# The reference clips. "busy" (a moving fractal with noise on every frame) compresses about as
# badly as filmed material; the estimate is calibrated on it at three sizes. The test pattern
# the suite converts everywhere is an easy picture: shown for comparison, not calibrated on.
BUSY = "mandelbrot=size={size}:rate=25,noise=alls=12:allf=t"
CLIPS = {
    "busy-320x240": BUSY.format(size="320x240"),
    "busy-640x480": BUSY.format(size="640x480"),
    "busy-1280x720": BUSY.format(size="1280x720"),
    "testsrc-640x480": "testsrc=size=640x480:rate=25",
}
DEFAULT_CLIPS = "busy-640x480,busy-1280x720,testsrc-640x480"


def make_clip(folder, name, source, seconds):
    path = os.path.join(folder, name + ".mkv")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-t",
                    str(seconds), "-c:v", "ffv1", "-c:a", "pcm_s16le", path], check=True)
    return path


def shipped_profiles(cli):
    out = subprocess.run([cli, "--list-profiles"], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        parts = line.split("\t")
        # The pass-through copies; an image profile's titles are its disc profile's files.
        if len(parts) >= 3 and parts[2] != "original" and "img" not in parts[2]:
            yield parts[2]


def env_for(folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               VC_RUNTIME_DIR=os.path.join(folder, "run"), LC_ALL="C")
    os.makedirs(env["VC_RUNTIME_DIR"], exist_ok=True)
    return env


def quality_steps(cli, profile, folder):
    out = subprocess.run([cli, "--json", "-p", profile, "--list-options"], env=env_for(folder),
                         capture_output=True, text=True).stdout
    steps = []
    for line in out.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("option") == "--video-quality":
            steps.append(event["index"])
    return steps or [None]


def packet_bytes(path, stream):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                          "packet=size", "-of", "csv=p=0", path], capture_output=True,
                         text=True).stdout
    return sum(int(x) for x in out.split() if x.strip().isdigit())


def video_facts(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,avg_frame_rate", "-of", "json", path],
                         capture_output=True, text=True).stdout
    streams = json.loads(out or "{}").get("streams") or [{}]
    s = streams[0]
    num, _, den = (s.get("avg_frame_rate") or "0/1").partition("/")
    fps = float(num) / float(den) if den and float(den) else 0.0
    return s.get("codec_name", "-"), s.get("width", 0), s.get("height", 0), fps


def estimate_only(cli, clip, profile, step, work):
    """The conversion's first estimate, then Stop (SIGINT) as the user would."""
    with tempfile.TemporaryDirectory(dir=work) as folder:
        args = [cli, "--json", "-p", profile, "-o", os.path.join(folder, "out")]
        if step is not None:
            args += ["--video-quality", str(step)]
        proc = subprocess.Popen(args + [clip], env=env_for(folder), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        predicted = None
        for line in proc.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "progress" and event.get("predicted_bytes"):
                predicted = event["predicted_bytes"]
                proc.send_signal(signal.SIGINT)
                break
        proc.communicate()
        return {"predicted": predicted, "size": None}


def earlier_results(path):
    """(clip, profile, step) -> result bytes, from a table this script printed."""
    found = {}
    for line in open(path, encoding="utf-8"):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 5 and cells[4].isdigit():
            found[(cells[0], cells[1], cells[2])] = int(cells[4])
    return found


def convert(cli, clip, profile, step, work, calibrate, results=None):
    try:
        if results is not None:
            return estimate_only(cli, clip, profile, step, work)
        return convert_once(cli, clip, profile, step, work, calibrate)
    except (OSError, ValueError, subprocess.SubprocessError) as e:
        print(f"{profile} on {clip}: {e}", file=sys.stderr)
        return {"predicted": None, "size": None}


def convert_once(cli, clip, profile, step, work, calibrate):
    with tempfile.TemporaryDirectory(dir=work) as folder:
        out = os.path.join(folder, "out")
        args = [cli, "--json", "-p", profile, "-o", out]
        if step is not None:
            args += ["--video-quality", str(step)]
        proc = subprocess.run(args + [clip], env=env_for(folder), capture_output=True,
                              text=True)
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
        row = {"predicted": predicted, "size": None}
        if made and os.path.exists(made):
            row["size"] = os.path.getsize(made)
            if calibrate:
                row["video"] = packet_bytes(made, "v")
                row["audio"] = packet_bytes(made, "a")
                row["codec"], row["w"], row["h"], row["fps"] = video_facts(made)
        return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/bin/videoconverter-cli")
    parser.add_argument("--seconds", type=int, default=4)
    parser.add_argument("--profiles", default="")
    parser.add_argument("--clips", default=DEFAULT_CLIPS)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--steps", action="store_true")
    parser.add_argument("--calibrate", action="store_true")
    parser.add_argument("--results", default="",
                        help="a table this script printed: take its results, and only the "
                        "estimates from this run (each conversion stopped at its first one)")
    args = parser.parse_args()
    earlier = earlier_results(args.results) if args.results else None
    jobs = max(1, min(args.jobs, 6))  # the machine is shared
    chosen = [p for p in args.profiles.split(",") if p] or list(shipped_profiles(args.cli))
    names = [c for c in args.clips.split(",") if c]
    with tempfile.TemporaryDirectory() as work:
        clips = {n: make_clip(work, n, CLIPS[n], args.seconds) for n in names}
        runs = []
        for name in names:
            for profile in chosen:
                steps = quality_steps(args.cli, profile, work) if args.steps else [None]
                runs += [(name, profile, step) for step in steps]
        head = "| clip | profile | step | estimate (bytes) | result (bytes) | result / estimate |"
        rule = "|---|---|---|---|---|---|"
        if args.calibrate:
            head += " codec | size | fps | video bytes | audio bytes | video bits/pixel |"
            rule += "---|---|---|---|---|---|"
        print(head)
        print(rule, flush=True)
        outside = 0
        # Rows are printed in order as they come (a long run can be read while it goes on).
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            results = pool.map(
                lambda r: convert(args.cli, clips[r[0]], r[1], r[2], work,
                                  args.calibrate and earlier is None, earlier),
                runs)
            for (name, profile, step), row in zip(runs, results):
                predicted, size = row["predicted"], row["size"]
                if earlier is not None:
                    size = earlier.get((name, profile, "default" if step is None else str(step)))
                ratio = size / predicted if predicted and size else None
                if ratio is None or not 0.7 <= ratio <= 1.3:
                    outside += 1
                line = (f"| {name} | {profile} | {'default' if step is None else step} | "
                        f"{predicted or '-'} | {size or 'failed'} | "
                        f"{f'{ratio:.2f}' if ratio else '-'} |")
                if args.calibrate and earlier is None and size:
                    pixels = row["w"] * row["h"] * row["fps"] * args.seconds
                    bpp = row["video"] * 8 / pixels if pixels else 0
                    line += (f" {row['codec']} | {row['w']}x{row['h']} | {row['fps']:.3f} | "
                             f"{row['video']} | {row['audio']} | {bpp:.4f} |")
                print(line, flush=True)
    print(f"\n{len(runs) - outside} of {len(runs)} within +-30 %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
