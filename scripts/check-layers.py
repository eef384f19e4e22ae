#!/usr/bin/env python3
"""Checks the layering of src/: each folder includes only the folders it is
allowed to build on, no headers include each other in a circle, the core
library links neither Qt Widgets nor Qt Gui, and SQL text, cursors and
statements appear only in the data layer (src/core/db/) and the stores.
Prints each finding; exits 1 when there is one."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"

# What each folder may include besides itself, following the libraries'
# link order: core at the bottom, the widget kit on it, app on top.
allowed = {
    "core": set(),
    "gui": {"core"},
    "printing": {"core", "gui"},
    "mail": {"core", "gui"},
    "maintenance": {"core", "gui"},
    "legacy": {"core", "gui"},
    "keyring": {"core"},
    "catalogue": {"core", "gui", "printing"},
    "customers": {"core", "gui", "printing", "catalogue", "mail"},
    "quotations": {"core", "gui", "printing", "catalogue", "customers", "mail"},
    "app": None,  # the launcher knows every subsystem
}

include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A string literal that holds SQL: a statement keyword followed by what makes
# it a statement, so that words in messages ("select a row") do not count;
# or a condition or ordering handed to a cursor ("customer=?", "name like ?",
# "order by position").
sql_re = re.compile(
    r'\b(select\b.*\bfrom\b|insert\s+into\b|update\s+\w+\s+set\b|delete\s+from\b|'
    r'create\s+(table|index|unique\s+index)\b|alter\s+table\b|drop\s+table\b|pragma\s+\w+)|'
    r'\w\s*(=|<>|<=|>=|<|>)\s*\?|\blike\s+\?|\border\s+by\b|\bwhere\s+\w+\s*(=|<|>|like|in\b|is\b)',
    re.I | re.S)
# Walking records or statements directly: only the data layer and the stores do.
cursor_re = re.compile(r'\b(dbCursor|zelvoCursor)\s*<|\bsqlite3_\w+|\.prepare(Static)?\(|\bqueryInt\(|\.execute\(')
# Comments, then string literals; adjacent literals ("select a " "from b")
# are read as one.
comment_re = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
literal_re = re.compile(r'"(?:\\.|[^"\\\n])*"(?:\s*"(?:\\.|[^"\\\n])*")*')

def blank_comments(text):
    # Keeps the line numbers: a comment becomes as many line breaks as it had.
    return comment_re.sub(lambda m: "\n" * m.group(0).count("\n"), text)
findings = []

def sources():
    return sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))

def is_store(path):
    rel = path.relative_to(src).as_posix()
    return rel.startswith("core/db/") or re.search(r"(^|/)stores?/|store\.(h|cpp)$", rel)

graph = {}
for path in sources():
    rel = path.relative_to(src).as_posix()
    folder = rel.split("/")[0]
    text = path.read_text(encoding="utf-8")
    includes = include_re.findall(text)
    for inc in includes:
        target = inc.split("/")[0]
        if not (src / inc).exists() or target == folder:
            continue
        permitted = allowed.get(folder)
        if permitted is not None and target not in permitted:
            findings.append(f"{rel}: includes {inc} ({folder} does not build on {target})")
    if path.suffix == ".h":
        graph[rel] = [inc for inc in includes if inc.endswith(".h") and (src / inc).exists()]
    if not is_store(path):
        code = blank_comments(text)
        for m in literal_re.finditer(code):
            if sql_re.search(m.group(0)):
                number = code.count("\n", 0, m.start()) + 1
                findings.append(f"{rel}:{number}: SQL outside the data layer and the stores")
        stripped = literal_re.sub(lambda m: '""' + "\n" * m.group(0).count("\n"), code)
        for number, line in enumerate(stripped.splitlines(), 1):
            if cursor_re.search(line):
                findings.append(f"{rel}:{number}: records read or written outside the data layer and the stores")

# Header cycles, found by a depth-first walk.
state = {}
def walk(node, trail):
    state[node] = "open"
    for nxt in graph.get(node, []):
        if state.get(nxt) == "open":
            cycle = trail[trail.index(nxt):] + [nxt]
            findings.append("include cycle: " + " -> ".join(cycle))
        elif nxt not in state:
            walk(nxt, trail + [nxt])
    state[node] = "done"
for header in sorted(graph):
    if header not in state:
        walk(header, [header])

# The core library's link line: Qt Core and SQLite, nothing with widgets.
core_cmake = (src / "core" / "CMakeLists.txt").read_text(encoding="utf-8")
for forbidden in ("Qt6::Widgets", "Qt6::Gui", "Qt6::PrintSupport", "zq_gui"):
    if forbidden in core_cmake:
        findings.append(f"core/CMakeLists.txt: zq_core links {forbidden}")

for finding in findings:
    print(finding)
sys.exit(1 if findings else 0)
