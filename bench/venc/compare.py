#!/usr/bin/env python3
"""venc against the ffmpeg command at identical settings on the same clip.

Runs the jobs (MPEG-1 VCD, MPEG-2 DVD, MPEG-4 AVI, H.264 MP4, H.265 MP4, AV1 WebM, VP9
WebM; --jobs picks some by a part of their name) with both programs,
alternating, several times each; prints the median wall time and its ratio, the
processor time (user + system, steadier than wall time on a shared machine) and its ratio, and
the peak resident memory (ru_maxrss of each child, from wait4) and its ratio. Not run by ctest.

usage: bench/venc/compare.py [--venc build/bin/venc] [--runs 3] [--seconds 60]
                            [--jobs "H.265,AV1,VP9"]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

JOBS = [
    ("MPEG-1 VCD",
     "vcd.mpg",
     ["-oac", "lavc", "-ovc", "lavc", "-of", "mpeg", "-mpegopts", "format=xvcd", "-lavcopts",
      "vcodec=mpeg1video:vbitrate=1150:keyint=18:vmax_b_frames=2:acodec=mp2:abitrate=224",
      "-vf", "scale=352:240", "-srate", "44100", "-ofps", "30000/1001"],
     ["-vf", "scale=352:240", "-r", "30000/1001", "-c:v", "mpeg1video", "-b:v", "1150k",
      "-maxrate", "1150k", "-minrate", "1150k", "-bufsize", "327680", "-g", "18", "-bf", "2",
      "-c:a", "mp2", "-b:a", "224k", "-ar", "44100", "-ac", "2", "-f", "vcd",
      "-muxrate", "1411200", "-packetsize", "2324", "-muxpreload", "0.44"]),
    ("MPEG-2 DVD",
     "dvd.vob",
     ["-oac", "lavc", "-ovc", "lavc", "-of", "mpeg", "-mpegopts", "format=dvd", "-lavcopts",
      "vcodec=mpeg2video:vbitrate=6000:vrc_maxrate=9000:vrc_buf_size=1835:keyint=18:"
      "vmax_b_frames=2:acodec=ac3:abitrate=192",
      "-vf", "scale=720:480", "-srate", "48000", "-ofps", "30000/1001"],
     ["-vf", "scale=720:480", "-r", "30000/1001", "-c:v", "mpeg2video", "-b:v", "6000k",
      "-maxrate", "9000k", "-bufsize", "1835000", "-g", "18", "-bf", "2", "-c:a", "ac3",
      "-b:a", "192k", "-ar", "48000", "-ac", "2", "-f", "dvd", "-muxrate", "10080000",
      "-packetsize", "2048"]),
    ("MPEG-4 AVI",
     "mpeg4.avi",
     ["-oac", "mp3lame", "-lameopts", "abr:br=128", "-ovc", "lavc", "-lavcopts",
      "vcodec=mpeg4:vbitrate=1000", "-ffourcc", "DX50", "-of", "avi", "-idx"],
     ["-c:v", "mpeg4", "-b:v", "1000k", "-vtag", "DX50", "-c:a", "libmp3lame", "-abr", "1",
      "-b:a", "128k", "-f", "avi"]),
    ("H.264 MP4",
     "h264.mp4",
     ["-oac", "lavc", "-ovc", "x264", "-x264encopts", "crf=23:preset=medium", "-lavcopts",
      "acodec=aac:abitrate=128", "-of", "lavf", "-lavfopts", "format=mp4"],
     ["-c:v", "libx264", "-crf", "23", "-preset", "medium", "-c:a", "aac", "-b:a", "128k",
      "-f", "mp4"]),
    ("H.265 MP4",
     "h265.mp4",
     ["-oac", "lavc", "-ovc", "x265", "-x265encopts", "crf=26:preset=medium", "-lavcopts",
      "acodec=aac:abitrate=128", "-of", "lavf", "-lavfopts", "format=mp4"],
     ["-c:v", "libx265", "-crf", "26", "-preset", "medium", "-x265-params", "log-level=error",
      "-tag:v", "hvc1", "-c:a", "aac", "-b:a", "128k", "-f", "mp4"]),
    ("AV1 WebM",
     "av1.webm",
     ["-oac", "opus", "-lavcopts", "abitrate=96", "-ovc", "av1", "-av1encopts",
      "crf=35:preset=8", "-of", "lavf", "-lavfopts", "format=webm"],
     ["-c:v", "libsvtav1", "-crf", "35", "-preset", "8", "-c:a", "libopus", "-b:a", "96k",
      "-ar", "48000", "-f", "webm"]),
    ("VP9 WebM",
     "vp9.webm",
     ["-oac", "opus", "-lavcopts", "abitrate=96", "-ovc", "vp9", "-vp9encopts",
      "crf=33:speed=4", "-of", "lavf", "-lavfopts", "format=webm"],
     ["-c:v", "libvpx-vp9", "-crf", "33", "-b:v", "0", "-cpu-used", "4", "-row-mt", "1",
      "-c:a", "libopus", "-b:a", "96k", "-ar", "48000", "-f", "webm"]),
]


def run(argv, out):
    if os.path.exists(out):
        os.unlink(out)
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0 or not os.path.exists(out):
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(argv), err.decode(errors="replace")[-2000:]))
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--venc", default=os.path.join(here, "..", "..", "build", "bin", "venc"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--jobs", default="", help="comma-separated parts of job names")
    args = parser.parse_args()
    wanted = [w for w in args.jobs.split(",") if w]
    jobs = [j for j in JOBS if not wanted or any(w in j[0] for w in wanted)]
    venc = os.path.abspath(args.venc)
    with tempfile.TemporaryDirectory(prefix="venc-bench-") as tmp:
        clip = os.path.join(tmp, "source.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=640x480:r=25:d=%d" % args.seconds, "-f", "lavfi", "-i",
                        "sine=f=440:sample_rate=44100:d=%d" % args.seconds, "-c:v", "libx264",
                        "-preset", "veryfast", "-c:a", "aac", "-ac", "2", clip], check=True)
        print("source: %d s 640x480 25 fps H.264 + AAC; %d runs each, medians" %
              (args.seconds, args.runs))
        print("%-11s %7s %7s %6s %7s %7s %6s %7s %7s %6s" %
              ("job", "venc s", "ffm s", "ratio", "venc cpu", "ffm cpu", "ratio", "venc MB",
               "ffm MB", "ratio"))
        for name, out, vopts, fopts in jobs:
            res = {"v": [], "f": []}
            vout = os.path.join(tmp, "v_" + out)
            fout = os.path.join(tmp, "f_" + out)
            for _ in range(args.runs):
                res["v"].append(run([venc, clip] + vopts + ["-o", vout], vout))
                res["f"].append(run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", clip] +
                                    fopts + [fout], fout))
            med = {k: [statistics.median(r[i] for r in res[k]) for i in range(3)] for k in res}
            v, f = med["v"], med["f"]
            print("%-11s %7.2f %7.2f %6.3f %8.2f %7.2f %6.3f %7.1f %7.1f %6.3f" %
                  (name, v[0], f[0], v[0] / f[0], v[1], f[1], v[1] / f[1], v[2], f[2],
                   v[2] / f[2]))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
