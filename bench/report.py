#!/usr/bin/env python3
"""Prints the benchmark table from kestrum_bench's JSON and bench_window's lines, and
writes the data file that bench/frame_time.gp plots.

    report.py bench.json window.txt frame_time.dat
"""

import json
import math
import sys

# A competent hand-written CPU renderer of the same pipeline on these machines, in ms.
HAND_WRITTEN_MS = {"20k": 2.7, "200k": 22.0, "2000k": 160.0}
MESHES = [("mountains.obj", "mountains.obj"), ("20k", "mountains_20000.obj"),
          ("200k", "mountains_200000.obj"), ("2000k", "mountains_2000000.obj")]
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def medians(path):
    with open(path) as f:
        report = json.load(f)
    result = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            result[b.get("run_name", b["name"])] = b
    return report.get("context", {}), result


def millis(b, key):
    return b[key] * UNIT_MS[b["time_unit"]]


def loads(shared, alone):
    """LoadObj's MB/s as it chooses, then on one thread."""
    if not shared:
        return "-"
    text = "%.0f" % (shared["bytes_per_second"] / 1e6)
    if alone:
        text += " (%.0f)" % (alone["bytes_per_second"] / 1e6)
    return text


def with_plot_pixel(name):
    """The benchmark of the same call with PlotPixel overridden."""
    if name.startswith("FillTriangle/"):
        return "FillTriangle/PlotPixel/" + name.split("/", 1)[1]
    return name + "/PlotPixel"


def window_lines(path):
    result = {}
    with open(path) as f:
        for line in f:
            name, *fields = line.split()
            result[name] = dict(field.split("=", 1) for field in fields)
    return result


def main():
    context, runs = medians(sys.argv[1])
    window = window_lines(sys.argv[2])

    print()
    print("Machine: %s CPUs at %s MHz, load average %s while running" % (
        context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"),
        ", ".join("%.1f" % x for x in context.get("load_avg", []))))
    print()
    print("| mesh | triangles | drawn | LoadObj MB/s (one thread) | OnFrame ms | depth-buffer ms | hand-written ms "
          "| ns per drawn triangle | allocs per frame | mesh bytes per triangle | window fps | 1 / (OnFrame + present) "
          "| present ms |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    rows = []
    for name, file in MESHES:
        frame = runs.get("OnFrame/%s/real_time" % name)
        if frame is None:
            continue
        load = runs.get("LoadObj/%s/real_time" % name)
        alone = runs.get("LoadObj/%s/one-thread/real_time" % name)
        cpu = millis(frame, "real_time")
        drawn = frame["drawn"]
        w = window.get(file)
        fps = "%.1f" % float(w["fps"]) if w else "-"
        predicted = "%.1f (%+.1f%%)" % (float(w["predicted_fps"]), 100.0 * (float(w["fps"]) / float(w["predicted_fps"]) - 1)) if w else "-"
        present = "%.2f" % float(w["present_ms"]) if w else "-"
        depth = runs.get("OnFrame/%s/depth-buffer/real_time" % name)
        depth_ms = "%.2f" % millis(depth, "real_time") if depth else "-"
        print("| %s | %d | %d | %s | %.2f | %s | %s | %.0f | %g | %.0f | %s | %s | %s |" % (
            file, frame["tris"], drawn, loads(load, alone), cpu, depth_ms,
            HAND_WRITTEN_MS.get(name, "-"), cpu * 1e6 / max(drawn, 1), frame["allocs/frame"], frame["B/tri"], fps,
            predicted, present))
        rows.append((frame["tris"], drawn, cpu, HAND_WRITTEN_MS.get(name)))
    if window:
        print()
        print("Window columns come from one bench_window run per mesh, which measures in turns the cost of "
              "presenting a frame (frames with the mesh set aside), OnFrame alone and the frame rate in the "
              "window; the prediction is 1 / (OnFrame alone + present), with the measured rate's difference.")

    print()
    print("| mesh | every worker ms | one thread ms | ratio | workers | cores the machine gave |")
    print("|---|---|---|---|---|---|")
    for name, file in MESHES:
        # The run name carries the benchmark's settings (min_time) between mesh and timing.
        b = next((run for key, run in runs.items() if key.startswith("OnFrameWorkers/%s/" % name)), None)
        if b:
            print("| %s | %.2f | %.2f | %.2f | %d | %.2f |" % (file, b["workers_ms"], b["one_thread_ms"], b["ratio"],
                                                              b["workers"], b["cores_given"]))

    print()
    print("| call | CPU time | pixels per second | of FillRectangle's | of Clear's |")
    print("|---|---|---|---|---|")
    calls = [("FillRectangle/canvas", "FillRectangle, whole canvas"),
             ("FillTriangle/8", "FillTriangle, 8 pixels across"),
             ("FillTriangle/400", "FillTriangle, 400 pixels across"),
             ("Clear", "Clear, whole canvas"),
             ("DrawLine/400", "DrawLine, three lines 400 pixels long"),
             ("DrawRectangle/400x300", "DrawRectangle, 400 x 300"),
             ("DrawTriangle/400", "DrawTriangle, 400 pixels across"),
             ("DrawCircle/200", "DrawCircle, radius 200"),
             ("FillCircle/200", "FillCircle, radius 200"),
             ("FillCircle/8", "FillCircle, radius 8"),
             ("DrawSurface/64", "DrawSurface, 64 x 64"),
             ("DrawSurface/64/flipped", "DrawSurface, 64 x 64, both flips"),
             ("DrawSurface/64/scale3", "DrawSurface, 64 x 64 at scale 3"),
             ("DrawSurface/64/AlphaBlend", "DrawSurface, 64 x 64 with alpha, AlphaBlend"),
             ("DrawSurfaceTransformed/64/30deg/scale2", "DrawSurfaceTransformed, 64 x 64 at 30 degrees, scale 2"),
             ("DrawSurfaceTransformed/64/30deg/scale2/tinted/AlphaBlend",
              "DrawSurfaceTransformed, 64 x 64 at 30 degrees, scale 2, tinted, with alpha, AlphaBlend"),
             ("DrawString", "DrawString, 57 characters"),
             ("DrawString/scale3", "DrawString, 57 characters at scale 3")]
    rectangle = runs.get("FillRectangle/canvas")
    clear = runs.get("Clear")
    for name, label in calls:
        # Each call alone, then with PlotPixel overridden where that was measured.
        for key, text in [(name, label), (with_plot_pixel(name), label + ", PlotPixel overridden")]:
            b = runs.get(key)
            if not b:
                continue
            rate = b["items_per_second"]
            share = lambda base: "%.0f%%" % (100.0 * rate / base["items_per_second"]) if base else "-"
            print("| %s | %.3f us | %.0f M | %s | %s |" % (text, millis(b, "cpu_time") * 1e3, rate / 1e6,
                                                         share(rectangle), share(clear)))

    with open(sys.argv[3], "w") as out:
        out.write("# triangles drawn OnFrame_ms hand_written_ms n_log_n_guide_ms\n")
        # The guide grows as n log n through the largest measured point.
        rows.sort()
        if rows:
            n0, d0, t0, _ = rows[-1]
            for n, d, t, hand in rows:
                guide = t0 * (d * math.log2(d)) / (d0 * math.log2(d0))
                out.write("%d %d %.4f %s %.4f\n" % (n, d, t, hand if hand else "NaN", guide))


if __name__ == "__main__":
    main()
