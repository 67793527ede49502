#!/usr/bin/env python3
"""Checks the include rules of the source tree; exits 1 with one line per broken rule.

- The engine (src/platform/) includes only its own headers: never the game, never state/.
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

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ENGINE = "platform"
EXECUTABLE = "app"
END_FOLDERS = ("autoplay",)  # included by the executable only


def folder_of(path, src):
    return path.relative_to(src).parts[0]


def find_cycle(graph):
    """One cycle of the folder graph as a list of folders, or None."""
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


def check(src):
    problems = []
    graph = {}
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())
    for path in files:
        here = folder_of(path, src)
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
