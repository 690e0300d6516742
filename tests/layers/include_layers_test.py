#!/usr/bin/env python3
"""The include-order checker (tools/include_layers.py) on small made-up trees, one case a row."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import include_layers  # noqa: E402

# (files of the tree: path -> the include it holds or None, the faults expected, as substrings)
CASES = [
    ("same folder", {"src/net/a.hpp": None, "src/net/b.cpp": "src/net/a.hpp"}, []),
    ("down one folder", {"src/net/a.cpp": "src/shell/b.hpp"}, []),
    ("main includes the top", {"src/main.cpp": "src/ui/ui_plugin.hpp"}, []),
    ("a sub-folder of ui sees the widgets", {"src/ui/screen/a.cpp": "src/ui/widgets/b.hpp"}, []),
    ("up one folder", {"src/shell/a.cpp": "src/net/b.hpp"},
     ['src/shell/a.cpp:1: includes "src/net/b.hpp": src/net/ is above src/shell/']),
    ("base includes nothing above it", {"src/base/text.hpp": "src/locale/locale.hpp"},
     ["src/base/text.hpp:1"]),
    ("the widgets do not see the screen", {"src/ui/widgets/a.hpp": "src/ui/screen/b.hpp"},
     ["src/ui/screen/ is above src/ui/widgets/"]),
    ("ui's own files sit above its sub-folders", {"src/ui/signin/a.cpp": "src/ui/ui_plugin.hpp"},
     ["src/ui/ is above src/ui/signin/"]),
    ("nothing includes main's folder", {"src/ui/a.cpp": "src/main.hpp"}, ["src/ is above src/ui/"]),
    ("a folder not in the order", {"src/extra/a.cpp": None}, ["src/extra/a.cpp: in a folder missing"]),
    ("an include of a folder not in the order", {"src/net/a.cpp": "src/extra/b.hpp"},
     ["in no folder of the layer order"]),
    ("the engine includes nothing of src", {"engine/ui/a.cpp": "src/base/text.hpp"},
     ['engine/ui/a.cpp:1: includes "src/base/text.hpp"']),
]


class IncludeLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as checkout:
                for path, include in files.items():
                    os.makedirs(os.path.dirname(os.path.join(checkout, path)), exist_ok=True)
                    with open(os.path.join(checkout, path), "w", encoding="utf-8") as out:
                        out.write(f'#include "{include}"\n' if include else "// empty\n")
                found = include_layers.faults(checkout)
                self.assertEqual(len(found), len(expected), found)
                for fault, part in zip(found, expected):
                    self.assertIn(part, fault)


if __name__ == "__main__":
    unittest.main()
