#!/usr/bin/env python3
"""Every setting the scripts and the programs read is named in the docs, and every picture the
docs show exists. Usage: check_docs.py SOURCE_DIR"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
docs = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
text = "\n".join(p.read_text(encoding="utf-8") for p in docs if p.exists())

def sources(folders, suffixes):
    for folder in folders:
        base = root / folder
        if not base.exists():
            continue
        for path in base.rglob("*"):
            if path.suffix not in suffixes or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            if path.name.endswith(("_test.cpp", "_test_support.h")) or "/testdata/" in rel or "/testing/" in rel or "/bench/" in rel:
                continue
            yield path

wanted = {}  # name -> where it is read

# Variables the programs read from their environment.
for path in sources(["app", "platform", "runner", "plugin", "devserver"], {".cpp", ".h"}):
    for name in re.findall(r'"((?:KV|QT)_[A-Z][A-Z0-9_]*)"', path.read_text(encoding="utf-8", errors="replace")):
        wanted.setdefault(name, path.relative_to(root).as_posix())

# Options of the programs.
for path in sources(["app/root", "runner", "devserver/tool"], {".cpp"}):
    body = path.read_text(encoding="utf-8", errors="replace")
    names = re.findall(r'"(--[a-z][a-z-]+)"', body)
    names += ["--" + n for n in re.findall(r'QCommandLineOption\s+\w+\(\s*QStringLiteral\("([a-z][a-z-]+)"\)', body)]
    for name in names:
        wanted.setdefault(name, path.relative_to(root).as_posix())

# Variables and options of the scripts.
scripts = [p for p in (root / "scripts").rglob("*") if p.is_file() and p.suffix in {"", ".sh"}]
scripts.append(root / ".ci" / "run")
for path in scripts:
    if not path.exists() or path.name.endswith("_test.sh"):
        continue
    body = path.read_text(encoding="utf-8", errors="replace")
    for name in re.findall(r"\$\{?(KV_[A-Z][A-Z0-9_]*)", body):
        wanted.setdefault(name, path.relative_to(root).as_posix())
    for name in re.findall(r"^\s*(--[a-z][a-z-]+)[=*]*[)|]", body, re.M):
        wanted.setdefault(name, path.relative_to(root).as_posix())

problems = []
for name, where in sorted(wanted.items()):
    if not re.search(r"(?<![A-Za-z0-9_-])" + re.escape(name) + r"(?![A-Za-z0-9_])", text):
        problems.append(f"{name} (read in {where}) is not named in README.md or docs/")

# Pictures.
for doc in docs:
    if not doc.exists():
        continue
    for target in re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", doc.read_text(encoding="utf-8")):
        if re.match(r"[a-z]+://", target):
            continue
        if not (doc.parent / target).exists():
            problems.append(f"{doc.relative_to(root)} shows {target}, which does not exist")

for p in problems:
    print(p)
print(f"{len(wanted)} settings and options checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
