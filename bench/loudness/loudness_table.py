#!/usr/bin/env python3
"""Loudness normalisation across sources, targets and audio encoders: venc -loudness on
speech-like, music-like and quiet sound, each result measured with the ffmpeg command's own
EBU R128 meter (ebur128, true peak). Writes a Markdown table (docs/loudness.md by default).

    bench/loudness/loudness_table.py [--build build] [--out docs/loudness.md] [--seconds 60]

Every result must be within 1 LU of its target with its true peak under -1 dBTP; the script
exits 1 when a row misses. Sources are made with lavfi at the length asked (60 s by default).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SOURCES = {  # name: (what it is like, lavfi graph with {d} for the length)
    "speech": ("a voice-like tone at syllable rate with pauses and short clicks far above it",
               "aevalsrc='0.25*sin(2*PI*190*t)*(0.6+0.4*sin(2*PI*4*t))*lt(mod(t,2.5),1.8)"
               "+0.9*lt(mod(t,2.5),0.004)*sin(2*PI*1500*t)':s=48000:d={d}"),
    "music": ("pink noise with a beat (a drum-like burst twice a second)",
              "aevalsrc='0.5*sin(2*PI*55*t)*exp(-12*mod(t,0.5))':s=48000:d={d}[b];"
              "anoisesrc=c=pink:a=0.2:d={d}:r=48000[n];[n][b]amix=inputs=2:normalize=0"),
    "quiet": ("a quiet tone (a recording made far too low)",
              "aevalsrc='0.004*sin(2*PI*440*t)+0.002*sin(2*PI*1100*t)':s=48000:d={d}"),
}
TARGETS = [-23, -16, -14]
ENCODERS = {  # name: venc options, extension
    "AAC 160k (MP4)": ("-novideo -oac lavc -lavcopts acodec=aac:abitrate=160 -of lavf "
                       "-lavfopts format=mp4", "m4a"),
    "MP3 192k": ("-novideo -oac mp3lame -lameopts cbr:br=192 -of lavf -lavfopts format=mp3",
                 "mp3"),
    "Opus 96k (WebM)": ("-novideo -oac opus -lavcopts abitrate=96 -of lavf -lavfopts format=webm",
                        "webm"),
}


def measure(path):
    out = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-af",
                          "ebur128=peak=true", "-f", "null", "-"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    tail = out[out.rfind("Summary:"):]
    i = re.search(r"I:\s+(-?[0-9.]+) LUFS", tail)
    p = re.search(r"Peak:\s+(-?[0-9.]+|-inf) dBFS", tail)
    if not i or not p:
        raise RuntimeError("no measurement of " + path)
    return float(i.group(1)), (-200.0 if p.group(1) == "-inf" else float(p.group(1)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", default="docs/loudness.md")
    ap.add_argument("--seconds", type=int, default=60)
    args = ap.parse_args()
    venc = os.path.join(args.build, "bin", "venc")
    rows, misses = [], 0
    with tempfile.TemporaryDirectory(prefix="loudness-bench-") as work:
        for name, (what, graph) in SOURCES.items():
            src = os.path.join(work, name + ".wav")
            subprocess.check_call(["ffmpeg", "-nostdin", "-v", "error", "-y", "-filter_complex",
                                   graph.format(d=args.seconds), "-ac", "2", "-c:a", "pcm_s16le",
                                   src])
            si, sp = measure(src)
            for enc, (opts, ext) in ENCODERS.items():
                for target in TARGETS:
                    out = os.path.join(work, f"{name}{target}.{ext}")
                    run = subprocess.run([venc, src] + opts.split() +
                                         ["-loudness", str(target), "-o", out],
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         text=True)
                    if run.returncode != 0:
                        print(run.stdout, file=sys.stderr)
                        raise SystemExit(f"venc failed on {name} to {target}")
                    how = "dynamic" if "dynamic normalisation" in run.stdout else "gain"
                    ri, rp = measure(out)
                    ok = abs(ri - target) <= 1.0 and rp < -1.0
                    misses += not ok
                    rows.append((name, si, sp, enc, target, how, ri, rp, ok))
                    print(f"{name:7} {enc:16} {target:4}: {ri:6.1f} LUFS {rp:5.1f} dBTP {how}"
                          f"{'' if ok else '  MISS'}", flush=True)
    with open(args.out, "w") as f:
        f.write("# Loudness normalisation: measured results\n\n")
        f.write("Written by `bench/loudness/loudness_table.py` (`--seconds "
                f"{args.seconds}`): each source converted by `venc -loudness TARGET` "
                "(docs/venc.md, \"Loudness\") with each audio encoder, the result measured "
                "with the ffmpeg command's `ebur128` filter (true peak). A row passes when "
                "it is within 1 LU of its target and its true peak is under -1 dBTP. "
                "\"gain\": one linear gain; \"dynamic\": the gain would have passed the peak "
                "limit, so `loudnorm` normalised with the measured values.\n\n")
        f.write("Sources (stereo, 48 kHz, made with lavfi):\n\n")
        for name, (what, _) in SOURCES.items():
            src_row = next(r for r in rows if r[0] == name)
            f.write(f"- {name}: {what}; {src_row[1]:.1f} LUFS, true peak "
                    f"{src_row[2]:.1f} dBTP\n")
        f.write("\n| Source | Encoder | Target (LUFS) | Way | Result (LUFS) | Off by (LU) | "
                "True peak (dBTP) | Passes |\n|---|---|---|---|---|---|---|---|\n")
        for name, si, sp, enc, target, how, ri, rp, ok in rows:
            f.write(f"| {name} | {enc} | {target} | {how} | {ri:.1f} | {ri - target:+.1f} | "
                    f"{rp:.1f} | {'yes' if ok else '**no**'} |\n")
        f.write(f"\n{len(rows) - misses} of {len(rows)} rows pass.\n")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
