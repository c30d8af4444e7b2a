#!/usr/bin/env python3
"""The layer check on a tiny source tree: sound as it is, and each planted breach is named."""

import pathlib
import sys
import tempfile
import unittest

# Run from the source tree: leave no compiled copy of the check beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402

SOUND_TREE = {
    "CMakeLists.txt": (
        "animpad_library(animpad_gfx src/platform/gfx PkgConfig::PANGOCAIRO)\n"
        "# a comment (with parentheses) is no call\n"
        "animpad_library(animpad_gif src/gif animpad_gfx\n"
        "                Threads::Threads)\n"
    ),
    "src/platform/gfx/bitmap.h": "#pragma once\n#include <cstdint>\n",
    "src/gif/gif_frame.h": '#pragma once\n#include "platform/gfx/bitmap.h"\n#include "gif_types.h"\n',
    "src/gif/gif_frame.cpp": '#include "gif/gif_frame.h"\n',
}


def breaches_of(changes):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**SOUND_TREE, **changes}.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return check_layers.find_breaches(root)


class CheckLayersTest(unittest.TestCase):
    def test_a_sound_tree_has_no_breach(self):
        self.assertEqual(breaches_of({}), [])

    def test_each_breach_is_named(self):
        cases = [
            ("an include against the direction",
             {"src/platform/gfx/canvas.h": '#include "gif/gif_frame.h"\n'},
             'src/platform/gfx/canvas.h: platform/gfx must not include gif ("gif/gif_frame.h")'),
            ("platform/gtk reaching above platform/vcl",
             {"src/platform/gtk/clipboard.h": '  #  include "anim/gif_animator.h"\n'},
             "platform/gtk must not include anim"),
            ("an include of a folder that is no layer",
             {"src/gif/gif_frame.cpp": '#include "tools/gif_writer.h"\n'},
             '"tools/gif_writer.h", which is in no layer'),
            ("a file in a folder that is no layer",
             {"src/extra/helper.cpp": "\n"},
             "src/extra/helper.cpp: its folder is no layer"),
            ("the toolkit outside platform/gtk",
             {"src/gif/gif_frame.cpp": "#include <gtk/gtk.h>\n"},
             "only platform/gtk includes the toolkit (<gtk/gtk.h>)"),
            ("a link against the direction",
             {"CMakeLists.txt": SOUND_TREE["CMakeLists.txt"]
              + "animpad_library(animpad_vcl src/platform/vcl animpad_gif)\n"},
             "animpad_vcl links animpad_gif: platform/vcl must not use gif"),
            ("a link to a layer the folder does not include",
             {"src/gif/gif_frame.h": "#pragma once\n"},
             "animpad_gif links animpad_gfx but src/gif includes nothing from platform/gfx"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                breaches = breaches_of(changes)
                self.assertEqual(len(breaches), 1, breaches)
                self.assertIn(expected, breaches[0])


if __name__ == "__main__":
    unittest.main()
