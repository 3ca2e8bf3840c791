#!/usr/bin/env python3
"""Character errors of the lines the cloud read from the analysis film: "ERRORS_PERCENT MISSED".

The film is one piece joined end to end, so the line drawn at a moment is the piece's line file for that
moment within the piece (lines/l<i>.txt, one every LINE_EVERY seconds). Each drawn line is matched with
the read line that overlaps it most; its errors are the edit distance between the two texts, blanks left
out, or its whole length when nothing was read there. The rate is errors over drawn characters.
"""
import json
import os
import sys

LINE_EVERY = 4.0
SHOWN_FROM, SHOWN_TO = 0.5, 3.5  # within each line's stretch


def seconds(text):
    clock, _, millis = text.partition(",")
    hours, minutes, secs = (int(part) for part in clock.split(":"))
    return hours * 3600 + minutes * 60 + secs + int(millis or 0) / 1000


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ca != cb))
    return row[-1]


def main(detail_path, lines_dir, piece_seconds):
    with open(detail_path, encoding="utf-8") as f:
        cues = [(seconds(s["start"]), seconds(s["end"]), "".join(s["text"].split()))
                for s in json.load(f)["data"]["scripts"]]
    duration = max((end for _, end, _ in cues), default=0)
    per_piece = int(piece_seconds // LINE_EVERY)
    errors = drawn = missed = 0
    for index in range(int(duration // LINE_EVERY) + 1):
        start = index * LINE_EVERY + SHOWN_FROM
        end = index * LINE_EVERY + SHOWN_TO
        with open(os.path.join(lines_dir, f"l{index % per_piece}.txt"), encoding="utf-8") as f:
            want = "".join(f.read().split())
        overlaps = [(min(e, end) - max(s, start), text) for s, e, text in cues]
        best = max(overlaps, default=(0, ""))
        drawn += len(want)
        if best[0] <= 0:
            missed += 1
            errors += len(want)
        else:
            errors += edit_distance(best[1], want)
    print(f"{100 * errors / max(drawn, 1):.2f} {missed}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]))
