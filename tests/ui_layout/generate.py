#!/usr/bin/env python3
"""Turns each layout fixture (a JSON node tree) into HTML, lays it out in headless Chromium and
writes the rectangle of every node into <fixture>.expected.json beside it.

Usage: tests/ui_layout/generate.py [FOLDER] [FIXTURE.json ...]
FOLDER defaults to the folder of this script. Installs Debian's chromium when it is missing.
The committed expectations are what ctest checks; ctest never runs Chromium."""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

WINDOW = (1280, 720)

# One fixed preamble for every fixture, so that browser defaults cannot shift sizes.
PREAMBLE = """
html, body { margin: 0; padding: 0; overflow: hidden; width: %dpx; height: %dpx; }
body { display: block; position: relative; }
.frame { position: absolute; left: 0; top: 0; width: %dpx; height: %dpx; display: flex;
         flex-direction: row; align-items: stretch; }
.n, .m { display: flex; position: relative; box-sizing: border-box; margin: 0; padding: 0;
         border: 0 solid transparent; min-width: auto; min-height: auto; flex: 0 1 auto;
         flex-direction: row; justify-content: flex-start; align-items: stretch; gap: 0;
         overflow: visible; }
.m { flex: none; }
::-webkit-scrollbar { display: none; }
""" % (WINDOW[0], WINDOW[1], WINDOW[0], WINDOW[1])

SCRIPT = """
const out = {rects: {}, visible: {}, scroll: {}};
for (const el of document.querySelectorAll('[data-scroll]')) el.scrollTop = Number(el.dataset.scroll);
for (const el of document.querySelectorAll('[data-id]')) {
  const r = el.getBoundingClientRect();
  out.rects[el.dataset.id] = [r.x, r.y, r.width, r.height];
  const cs = getComputedStyle(el);
  out.visible[el.dataset.id] = cs.visibility === 'visible' && el.getClientRects().length > 0;
  if (el.dataset.scroll !== undefined) out.scroll[el.dataset.id] = el.scrollTop;
}
document.getElementById('out').textContent = JSON.stringify(out);
"""

JUSTIFY = {"start": "flex-start", "center": "center", "end": "flex-end", "space-between": "space-between"}
ALIGN = {"start": "flex-start", "center": "center", "end": "flex-end", "stretch": "stretch", "auto": "auto"}


def length(v):
    if isinstance(v, (int, float)):
        return "%spx" % v
    if v == "auto" or v.endswith("%") or v.endswith("px"):
        return v
    raise ValueError("bad length %r" % v)


def edges(v):
    if isinstance(v, (int, float)):
        v = [v] * 4
    if len(v) == 2:
        v = [v[0], v[1], v[0], v[1]]
    return " ".join("%spx" % x for x in v)


def css(style):
    out = []
    for key, value in style.items():
        if key in ("width", "height", "min_width", "min_height", "max_width", "max_height", "flex_basis",
                   "left", "right", "top", "bottom"):
            if key.startswith("max_") and value == "auto":
                value = "none"
            else:
                value = length(value)
            out.append("%s:%s" % (key.replace("_", "-"), value))
        elif key in ("margin", "padding"):
            out.append("%s:%s" % (key, edges(value)))
        elif key == "border":
            out.append("border-width:%s" % edges(value))
        elif key == "display":
            out.append("display:%s" % {"flex": "flex", "none": "none"}[value])
        elif key == "visibility":
            if value != "inherited":
                out.append("visibility:%s" % {"visible": "visible", "hidden": "hidden"}[value])
        elif key == "position":
            out.append("position:%s" % {"relative": "relative", "absolute": "absolute"}[value])
        elif key == "flex_direction":
            out.append("flex-direction:%s" % {"row": "row", "column": "column"}[value])
        elif key in ("flex_grow", "flex_shrink"):
            out.append("%s:%s" % (key.replace("_", "-"), value))
        elif key == "justify_content":
            out.append("justify-content:%s" % JUSTIFY[value])
        elif key == "align_items":
            out.append("align-items:%s" % ALIGN[value])
        elif key == "align_self":
            out.append("align-self:%s" % ALIGN[value])
        elif key in ("row_gap", "column_gap"):
            out.append("%s:%spx" % (key.replace("_", "-"), value))
        elif key in ("overflow", "overflow_x", "overflow_y"):
            # Clipping and scrolling nodes are scroll containers here, with the offset applied by script.
            if value != "visible":
                out.append("overflow:hidden")
        else:
            raise ValueError("unknown style key %r" % key)
    return ";".join(out)


def node_html(node, path, ids):
    node_id = node.get("id", path)
    if node_id in ids:
        raise ValueError("duplicate id %r" % node_id)
    ids.add(node_id)
    attrs = ' class="n" data-id="%s" style="%s"' % (html.escape(node_id), html.escape(css(node.get("style", {}))))
    if "scroll_y" in node:
        attrs += ' data-scroll="%s"' % node["scroll_y"]
    inner = ""
    if "measure" in node:
        w, h = node["measure"]
        inner = '<div class="m" style="width:%spx;height:%spx"></div>' % (w, h)
    for i, child in enumerate(node.get("children", [])):
        inner += node_html(child, "%s.%d" % (path, i), ids)
    return "<div%s>%s</div>" % (attrs, inner)


def page(fixture):
    ids = set()
    roots = "".join('<div class="frame">%s</div>' % node_html(r, str(i), ids) for i, r in enumerate(fixture["roots"]))
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>%s</style></head><body>%s"
            "<pre id='out' style='display:none'></pre><script>%s</script></body></html>") % (PREAMBLE, roots, SCRIPT)


def chromium():
    exe = shutil.which("chromium")
    if exe is None:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "chromium"],
                       check=True, env=env)
        exe = shutil.which("chromium")
    return exe


def dump(result):
    # One line per node keeps the committed expectations easy to review.
    lines = ['{', ' "chromium": %s,' % json.dumps(result["chromium"])]
    for key in ("rects", "visible", "scroll"):
        items = ['  %s: %s' % (json.dumps(k), json.dumps(v)) for k, v in result[key].items()]
        lines.append(' %s: {' % json.dumps(key))
        lines.append(",\n".join(items))
        lines.append(' }' + ("," if key != "scroll" else ""))
    lines.append('}')
    return "\n".join(l for l in lines if l) + "\n"


def main():
    args = sys.argv[1:]
    folder = os.path.dirname(os.path.abspath(__file__))
    if args and os.path.isdir(args[0]):
        folder = args.pop(0)
    names = args or sorted(f for f in os.listdir(folder) if f.endswith(".json") and not f.endswith(".expected.json"))
    exe = chromium()
    version = subprocess.run([exe, "--version"], capture_output=True, text=True).stdout.strip()
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            path = os.path.join(folder, os.path.basename(name))
            with open(path, encoding="utf-8") as f:
                fixture = json.load(f)
            page_path = os.path.join(tmp, "page.html")
            with open(page_path, "w", encoding="utf-8") as f:
                f.write(page(fixture))
            dom = subprocess.run([exe, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                  "--window-size=%d,%d" % WINDOW, "--dump-dom", "file://" + page_path],
                                 capture_output=True, text=True, timeout=120).stdout
            m = re.search(r"<pre id=\"out\"[^>]*>(.*?)</pre>", dom, re.S)
            if not m:
                sys.exit("generate: no result for %s" % name)
            result = json.loads(html.unescape(m.group(1)))
            result = {"chromium": version, **result}
            out_path = path[:-len(".json")] + ".expected.json"
            with open(out_path, "w", encoding="utf-8") as f:
                f.write(dump(result))
            print("generate: %s" % os.path.basename(out_path))


if __name__ == "__main__":
    main()
