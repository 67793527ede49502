#!/usr/bin/env python3
"""Checks the include rules of the source tree; exits 1 with one line per broken rule.

- The engine (src/platform/) includes only its own headers: never the game, never state/.
- The engine's folders are rooms, lowest first (ROOMS): a room's files include the public
  headers (platform/NAME.h, each one its subsystem's room) and the internals
  (platform/ROOM/...) of their own room and the rooms below it only. An engine folder that
  is no room is refused. The public headers themselves are the engine's contract: they may
  name the types of any room, but no two engine headers include each other, directly or
  through others.
- Code outside the engine includes only its public headers (platform/NAME.h), never an
  internal one (platform/SUBSYSTEM/NAME.h).
- The game's folders (every folder of src/ but platform/ and app/) include each other in
  one direction only: a cycle between folders, direct or through others, is refused.
- autoplay/ (the game's own driver) is an end of the arrows: only the executable includes it.

Usage: check_includes.py [SRC_DIR]   (default: the src/ folder beside tools/)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.MULTILINE)
ENGINE = "platform"
EXECUTABLE = "app"
END_FOLDERS = ("autoplay",)  # included by the executable only

# The engine's rooms, lowest first. The settings store needs nothing of the engine and the
# world opens it; core is the world itself (objects, scripts, scenes, loader, log, files,
# time, profiler); the subsystems build on it; install puts them all into a world.
ROOMS = ("store", "core", "input", "ads", "links", "assets", "particles", "automation",
         "physics", "ui", "recorder", "render", "audio", "animation", "window", "kits",
         "install")
# A public header's room is the folder of its name; one with no folder of its own is core's,
# but for these.
HEADER_ROOMS = {"paint": "render"}  # the painter is the renderer's


def folder_of(path, src):
    return path.relative_to(src).parts[0]


def find_cycle(graph):
    """One cycle of the graph as a list of nodes, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def room_of_target(parts):
    """The room an engine include (its path parts, platform/...) belongs to."""
    if len(parts) == 2:
        name = pathlib.PurePosixPath(parts[1]).stem
        if name in HEADER_ROOMS:
            return HEADER_ROOMS[name]
        return name if name in ROOMS else "core"
    return parts[1]


def check_room(rel, target, where):
    """The problem with an include of `target` from the engine file `rel` (its parts past
    src/), or None."""
    if len(rel) == 2:
        return None  # a public header
    here = rel[1]
    if here not in ROOMS:
        return None  # said once for the folder
    there = room_of_target(pathlib.PurePosixPath(target).parts)
    if there not in ROOMS:
        return None  # said once for the folder
    if ROOMS.index(there) > ROOMS.index(here):
        return (f"{where}: platform/{here}/ includes {target} of platform/{there}/, a room "
                f"above it")
    return None


def check(src):
    problems = []
    graph = {}
    engine_graph = {}
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())
    for room in sorted({p.relative_to(src).parts[1] for p in files
                        if len(p.relative_to(src).parts) > 2 and folder_of(p, src) == ENGINE}):
        if room not in ROOMS:
            problems.append(f"{src.name}/{ENGINE}/{room}/: not one of the engine's rooms "
                            f"({', '.join(ROOMS)}); add it to ROOMS in its place")
    for path in files:
        here = folder_of(path, src)
        rel = path.relative_to(src).parts
        text = path.read_text(encoding="utf-8", errors="replace")
        for line_no, target in ((text.count("\n", 0, m.start()) + 1, m.group(1))
                                for m in INCLUDE.finditer(text)):
            parts = pathlib.PurePosixPath(target).parts
            if not parts:
                continue
            there = parts[0]
            where = f"{path.relative_to(src.parent)}:{line_no}"
            if here == ENGINE:
                if there != ENGINE:
                    problems.append(f"{where}: the engine includes the game ({target})")
                    continue
                problem = check_room(rel, target, where)
                if problem:
                    problems.append(problem)
                if (src / target).is_file():
                    engine_graph.setdefault("/".join(rel), set()).add(target)
                continue
            if there == ENGINE:
                if len(parts) != 2:
                    problems.append(f"{where}: engine internal included outside the engine "
                                    f"({target}); use a public platform/NAME.h header")
                continue
            if there == EXECUTABLE and here != EXECUTABLE:
                problems.append(f"{where}: the game includes the executable ({target})")
                continue
            if there in END_FOLDERS and here not in (EXECUTABLE, there):
                problems.append(f"{where}: only the executable includes {there}/ ({target})")
                continue
            if here != EXECUTABLE and there != here:
                graph.setdefault(here, set()).add(there)
    cycle = find_cycle(engine_graph)
    if cycle:
        problems.append("include loop between engine headers: " + " -> ".join(cycle))
    cycle = find_cycle(graph)
    if cycle:
        problems.append("include loop between game folders: " + " -> ".join(cycle))
    return problems


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "src")
    if not src.is_dir():
        print(f"{src}: not a folder", file=sys.stderr)
        return 2
    problems = check(src.resolve())
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
