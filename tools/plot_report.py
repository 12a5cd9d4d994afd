#!/usr/bin/python3
"""Draws a bot report (infernal --bot --report FILE.json) as a PNG: money and each good
over game time, the tutorial's steps as vertical lines, purchases and level-ups as marks.

Usage: plot_report.py REPORT.json OUT.png [--title TEXT]
Exit code 0 when the picture was written, 2 when the report cannot be read or is not a
bot report.
"""

import argparse
import json
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        print(f"error: {path}: {e}", file=sys.stderr)
        sys.exit(2)
    if not isinstance(report, dict) or not isinstance(report.get("samples"), list):
        print(f"error: {path}: not a bot report (no \"samples\" list)", file=sys.stderr)
        sys.exit(2)
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("report")
    parser.add_argument("out")
    parser.add_argument("--title", default=None)
    args = parser.parse_args()
    report = load(args.report)

    samples = report["samples"]
    times = [s.get("time", 0) for s in samples]
    # Goods the devil carried at some point (the others would be flat lines at 0).
    goods = sorted({name for s in samples for name, n in s.get("goods", {}).items() if n})

    fig, (money_ax, goods_ax) = plt.subplots(2, 1, sharex=True, figsize=(11, 7), dpi=100)
    money_ax.plot(times, [s.get("money", 0) for s in samples], color="#C89B12", label="Money")
    money_ax.set_ylabel("money")
    for name in goods:
        goods_ax.plot(times, [s.get("goods", {}).get(name, 0) for s in samples], label=name)
    goods_ax.set_ylabel("carried")
    goods_ax.set_xlabel("game time (s)")

    for step in report.get("steps", []):
        for ax in (money_ax, goods_ax):
            ax.axvline(step["time"], color="#999999", linewidth=0.8, linestyle="--")
        label = str(step["step"])
        if step.get("banner"):
            label += " " + step["banner"]
        money_ax.text(step["time"], 1.0, label, rotation=90, fontsize=7, va="top", ha="right",
                      transform=money_ax.get_xaxis_transform())
    for event, marker, key in ((report.get("purchases", []), "^", "upgrade"),
                               (report.get("levelUps", []), "*", "zone")):
        for e in event:
            money_ax.plot([e["time"]], [0], marker=marker, color="#B0201E", markersize=8,
                          clip_on=False)
            money_ax.annotate(f'{e[key]} {e["level"]}', (e["time"], 0), fontsize=7,
                              xytext=(2, 6), textcoords="offset points")

    tutorial = report.get("tutorial", {})
    title = args.title or "Bot run, seed {} ({})".format(report.get("seed", "?"),
                                                         report.get("until", "?"))
    if tutorial.get("alreadyFinished"):
        title += ": tutorial finished before the run"
    elif tutorial.get("finished"):
        title += ": tutorial finished at {:.0f} s".format(tutorial.get("finishedAt") or 0)
    fig.suptitle(title)
    money_ax.legend(loc="center right", fontsize=8)
    if goods:
        goods_ax.legend(loc="center right", fontsize=8)
    fig.tight_layout()
    try:
        fig.savefig(args.out)
    except OSError as e:
        print(f"error: {args.out}: {e.strerror}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
