#!/usr/bin/env python3
"""Generates the sky's data: the three star tiles and the figures' places of
assets/sky.css, and the nine constellation drawings of assets/sky.html.

The data were generated once and are kept in those two files, each holding
this script's output verbatim, which a test checks (sky_generator_agrees):
the build needs no Python, and a Python whose random numbers come out
differently cannot change the sky unseen. The script is kept so that the sky
can be regenerated with other seeds or counts: paste the new output over the
old, and the test passes again. A fixed seed makes every run print the same
data.

    python3 generate_sky_data.py css    # star layers, their insets and drifts, figure places
    python3 generate_sky_data.py html   # the figures inside .kp-consts
"""
import math
import random
import sys
from urllib.parse import quote

# name, tile, inset px, inset %, drift x %, drift y %, period s, stars, radius range, opacity range
LAYERS = [
    ("far", 1180, -1240, -12, -2.4, 1.6, 240, 95, (0.8, 1.35), (0.46, 0.78), "a"),
    ("mid", 830, -890, -12, 3.2, -2.2, 150, 40, (1.17, 1.89), (0.68, 0.92), "b"),
    ("near", 645, -705, -12, -4.4, -3, 92, 15, (1.71, 2.74), (0.91, 1.0), "c"),
]

# class, place, width, rotation, scale, lines, nodes, name
FIGURES = [
    ("a", "left:1%;top:6%", 250, -24, .82, 12, 15, "the scales"),
    ("b", "left:4%;top:56%", 220, 17, .72, 15, 15, "the archer"),
    ("c", "right:0%;top:11%", 300, 41, .66, 15, 15, "the lighthouse"),
    ("d", "right:3%;top:58%", 265, -13, .78, 24, 25, "the peacock"),
    ("cas", "left:36%;top:80%", 210, -9, .62, 6, 7, "Cassiopeia"),
    ("leo", "left:55%;top:4%", 235, 11, .78, 17, 16, "Leo"),
    ("ori", "left:-46%;top:22%", 320, 8, .9, 12, 13, "Orion"),
    ("dra", "left:-32%;top:66%", 300, -21, .8, 13, 13, "Draco"),
    ("cyg", "left:-60%;top:44%", 270, 31, .85, 11, 12, "Cygnus"),
]


def star_tile(rng, tile, count, radii, opacities):
    # Stars sit on a 0.1 px grid, so a star's place survives the page's
    # one-decimal layout exactly and never shares a spot with another.
    taken, circles = set(), []
    while len(circles) < count:
        x, y = round(rng.uniform(2, tile - 2), 1), round(rng.uniform(2, tile - 2), 1)
        if any(abs(x - a) < 6 and abs(y - b) < 6 for a, b in taken):
            continue
        taken.add((x, y))
        r = round(rng.uniform(*radii), 2)
        o = round(rng.uniform(*opacities), 2)
        circles.append(f"<circle cx='{x}' cy='{y}' r='{r}' fill='#fff' opacity='{o}'/>")
    svg = (f"<svg xmlns='http://www.w3.org/2000/svg' width='{tile}' height='{tile}'>"
           + "".join(circles) + "</svg>")
    return quote(svg, safe="'=:/., -")


def print_css():
    rng = random.Random(20240611)
    for name, tile, iy, ix, dx, dy, period, count, radii, opacities, drift in LAYERS:
        data = star_tile(rng, tile, count, radii, opacities)
        print(f'.kp-{name} {{\n  background-image: url("data:image/svg+xml,{data}");\n'
              f"  background-size: {tile}px {tile}px;\n"
              f"  animation: kp-drift-{drift} {period}s linear infinite;\n}}")
    for name, tile, iy, ix, *_ in LAYERS:
        print(f".kp-{name} {{ inset: {iy}px {ix}%; }}")
    for cls, place, width, rot, scale, *_ in FIGURES:
        print(f".kp-const--{cls} {{ {place}; --w: {width}px; --rot: {rot}deg; --sc: {scale}; }}")
    for name, tile, iy, ix, dx, dy, period, count, radii, opacities, drift in LAYERS:
        print(f"@keyframes kp-drift-{drift} {{ from {{ transform: translate(0, 0); }} "
              f"to {{ transform: translate({dx}%, {dy}%); }} }}")


def figure_graph(rng, lines, nodes):
    # A wandering chain with the odd branch looks like a drawn constellation;
    # extra lines close small loops between near neighbours, and missing ones
    # leave a few lone stars.
    points = [(100.0, 100.0)]
    heading = rng.uniform(0, 2 * math.pi)
    edges = []
    for k in range(1, nodes):
        parent = k - 1 if rng.random() > 0.25 else rng.randrange(k)
        heading += rng.uniform(-1.1, 1.1)
        step = rng.uniform(60, 105)
        px, py = points[parent]
        points.append((px + step * math.cos(heading), py + step * math.sin(heading)))
        edges.append((parent, k))
    # Dropped lines are picked at random; the kept ones stay in walking order,
    # so the figure draws itself in along its chain.
    for dropped in rng.sample(range(len(edges)), max(0, len(edges) - lines)):
        edges[dropped] = None
    edges = [edge for edge in edges if edge is not None]
    pairs = sorted(((math.dist(points[a], points[b]), a, b)
                    for a in range(nodes) for b in range(a + 1, nodes)))
    for _, a, b in pairs:
        if len(edges) >= lines:
            break
        if (a, b) not in edges and (b, a) not in edges:
            edges.append((a, b))
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    # Figures lie wider than tall, so none reaches far down into a corner control.
    if max(ys) - min(ys) > max(xs) - min(xs):
        points = [(y, x) for x, y in points]
        xs, ys = ys, xs
    pad = 12
    shift = (pad - min(xs), pad - min(ys))
    points = [(round(x + shift[0], 1), round(y + shift[1], 1)) for x, y in points]
    size = (round(max(xs) - min(xs) + 2 * pad), round(max(ys) - min(ys) + 2 * pad))
    return points, edges, size


def print_html():
    rng = random.Random(7_2019)
    for cls, place, width, rot, scale, lines, nodes, name in FIGURES:
        points, edges, (w, h) = figure_graph(rng, lines, nodes)
        start = round(rng.uniform(0, 1.4), 2)
        print(f'        <div class="kp-const kp-const--{cls}"><!-- {name} -->')
        print(f'          <svg viewBox="0 0 {w} {h}"><g>')
        node_end = start + 0.03 * nodes
        for j, (a, b) in enumerate(edges):
            (x1, y1), (x2, y2) = points[a], points[b]
            print(f'            <path class="kp-cline" pathLength="1" d="M{x1} {y1}L{x2} {y2}" '
                  f'style="--d:{node_end + 0.055 * j:.3f}s"/>')
        print("          </g><g>")
        for k, (x, y) in enumerate(points):
            r = round(rng.uniform(3.5, 7.5), 1)
            bright = " kp-cnode--b" if r >= 6 else ""
            print(f'            <circle class="kp-cnode{bright}" cx="{x}" cy="{y}" r="{r}" '
                  f'style="--d:{start + 0.03 * k:.2f}s"/>')
        print("          </g></svg>\n        </div>")


if __name__ == "__main__":
    {"css": print_css, "html": print_html}[sys.argv[1]]()
