#!/usr/bin/env python3
"""Picture fidelity of a video against a lossless truth of the same windows: "PSNR SSIM".

Both videos are 30 fps conversions of a 25 fps film, cut window by window. Where a cut starts a few
milliseconds apart, the two pick a different phase of the 25-to-30 frame repetition, and a frame-by-frame
comparison then pairs each picture with its neighbour: the score measures timing, not picture quality.
So each frame of the video is compared with the truth's frames up to MAX_SHIFT positions around it (the
cuts of a narration drift apart by up to a few frames over its segments), and the best match counts: a
shift of a frame or two is invisible to a viewer, a blur or a lossy encode is not.
PSNR comes from the mean squared error over all frames, as ffmpeg's own average does.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

MAX_SHIFT = 4


def frame_scores(video, truth, shift, folder):
    """Per frame of `video` (by index): (mse, ssim) against truth frame index + shift."""
    psnr_file = os.path.join(folder, f"psnr{shift}.txt")
    ssim_file = os.path.join(folder, f"ssim{shift}.txt")
    skip_video, skip_truth = max(0, -shift), max(0, shift)
    graph = (f"[0:v]trim=start_frame={skip_video},setpts=N/30/TB,split[a0][a1];"
             f"[1:v]trim=start_frame={skip_truth},setpts=N/30/TB,split[b0][b1];"
             f"[a0][b0]psnr=stats_file={psnr_file};[a1][b1]ssim=stats_file={ssim_file}")
    subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-i", truth, "-lavfi", graph, "-f", "null", "-"],
                   check=True)
    mse = [float(m) for m in re.findall(r"mse_avg:([0-9.]+)", open(psnr_file).read())]
    ssim = [float(s) for s in re.findall(r"All:([0-9.]+)", open(ssim_file).read())]
    return {index + skip_video: (m, s) for index, (m, s) in enumerate(zip(mse, ssim))}


def main(video, truth):
    with tempfile.TemporaryDirectory() as folder:
        shifted = [frame_scores(video, truth, k, folder) for k in range(-MAX_SHIFT, MAX_SHIFT + 1)]
    best = {}
    for scores in shifted:
        for index, (mse, ssim) in scores.items():
            if index not in best or mse < best[index][0]:
                best[index] = (mse, ssim)
    mean_mse = sum(m for m, _ in best.values()) / len(best)
    psnr = float("inf") if mean_mse == 0 else 10 * math.log10(255 * 255 / mean_mse)
    ssim = sum(s for _, s in best.values()) / len(best)
    print(f"{psnr:.3f} {ssim:.6f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
