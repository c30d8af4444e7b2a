#!/usr/bin/env python3
"""Checks that the folders under src/ depend on one another one way only.

Usage: check_layers.py SOURCE_DIR

A folder's files include headers of their own folder and of the layers below it, nothing
else; only platform/gtk includes the toolkit's headers; and a library made from a folder (the
animpad_library lines of the top CMakeLists.txt) links only layers that its folder includes.
Prints every breach and exits with status 1 when there is one.
"""

import pathlib
import re
import sys

# The layers each folder sits on directly; it may include from these and from everything they
# sit on in turn. platform/gtk implements platform/vcl's interfaces and only app reaches it.
SITS_ON = {
    "platform/base": [],
    "platform/gfx": ["platform/base"],
    "platform/vcl": ["platform/gfx"],
    "gif": ["platform/vcl"],
    "anim": ["gif"],
    "platform/gtk": ["platform/vcl"],
    "app": ["anim", "platform/gtk"],
    "main": ["app"],
}

# Headers of the toolkit, by their folder, for <folder/...> includes.
TOOLKIT_FOLDERS = {"gtk", "gdk", "gsk"}
TOOLKIT_LAYER = "platform/gtk"

QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
ANGLED_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.MULTILINE)
LIBRARY_CALL = re.compile(r"^\s*animpad_library\(([^)]*)\)", re.MULTILINE)


def below(layer):
    """Every layer that layer may include from."""
    found = set()
    pending = list(SITS_ON[layer])
    while pending:
        lower = pending.pop()
        if lower not in found:
            found.add(lower)
            pending.extend(SITS_ON[lower])
    return found


def layer_of(path):
    """The layer a path below src/ (as "gif/gif_image.h") belongs to, or None."""
    parts = pathlib.PurePosixPath(path).parts
    for length in (2, 1):
        if len(parts) > length and "/".join(parts[:length]) in SITS_ON:
            return "/".join(parts[:length])
    return None


def include_breaches(src):
    """Breaches of the include rules in the files under src, and the layers each layer includes."""
    breaches = []
    used = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        name = path.relative_to(src).as_posix()
        layer = layer_of(name)
        if layer is None:
            breaches.append(f"src/{name}: its folder is no layer; add it to SITS_ON in {__file__}")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        allowed = below(layer)
        for header in QUOTED_INCLUDE.findall(text):
            if "/" not in header:
                continue  # a header beside the file
            target = layer_of(header)
            if target is None:
                breaches.append(f'src/{name}: includes "{header}", which is in no layer')
            elif target != layer and target not in allowed:
                breaches.append(f'src/{name}: {layer} must not include {target} ("{header}")')
            elif target != layer:
                used.setdefault(layer, set()).add(target)
        if layer != TOOLKIT_LAYER:
            for header in ANGLED_INCLUDE.findall(text):
                if header.split("/")[0] in TOOLKIT_FOLDERS:
                    breaches.append(f"src/{name}: only {TOOLKIT_LAYER} includes the toolkit (<{header}>)")
    return breaches, used


def link_breaches(top_cmake, used):
    """Breaches of the link rule in the animpad_library lines of the top CMakeLists.txt."""
    text = re.sub(r"#[^\n]*", "", top_cmake.read_text(encoding="utf-8"))
    libraries = {}
    for call in LIBRARY_CALL.findall(text):
        name, folder, *links = call.split()
        libraries[name] = (folder.removeprefix("src/"), [link for link in links if link.startswith("animpad_")])
    layer_of_library = {name: folder for name, (folder, _) in libraries.items()}
    breaches = []
    for name, (layer, links) in libraries.items():
        if layer not in SITS_ON:
            breaches.append(f"{name}: src/{layer} is no layer; add it to SITS_ON in {__file__}")
            continue
        for link in links:
            target = layer_of_library.get(link)
            if target is None:
                breaches.append(f"{name} links {link}, which is no library of a layer")
            elif target not in below(layer):
                breaches.append(f"{name} links {link}: {layer} must not use {target}")
            elif target not in used.get(layer, set()):
                breaches.append(f"{name} links {link} but src/{layer} includes nothing from {target}")
    return breaches


def find_breaches(root):
    root = pathlib.Path(root)
    breaches, used = include_breaches(root / "src")
    return breaches + link_breaches(root / "CMakeLists.txt", used)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    breaches = find_breaches(argv[1])
    for breach in breaches:
        print(breach, file=sys.stderr)
    if breaches:
        print(f"{len(breaches)} breach(es) of the layers' direction", file=sys.stderr)
        return 1
    print("The layers point one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
