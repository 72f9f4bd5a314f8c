#!/usr/bin/env bash
# Checks that the libraries depend one way: no file includes, and no
# CMakeLists.txt links, a library of a higher rank than its own, by the one
# table in docs/layers.md. Needs no build. Prints "file: include" for each
# breach and fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec python3 - "$ROOT" <<'EOF'
import os, re, sys

root = sys.argv[1]
os.chdir(root)

ranks = {}
row = re.compile(r'^\|\s*(\d+)\s*\|\s*`([a-z0-9_/]+)`\s*\|\s*`([a-z0-9_]+)`')
last = -1
for line in open('docs/layers.md', encoding='utf-8'):
    m = row.match(line)
    if not m:
        continue
    rank, folder, target = int(m.group(1)), m.group(2), m.group(3)
    if rank <= last and rank != 0:
        sys.exit(f'docs/layers.md: rank {rank} of {folder} is out of order')
    last = max(last, rank)
    ranks[folder] = (rank, target)
if not ranks:
    sys.exit('docs/layers.md: no library table')
targets = {target: rank for rank, target in ranks.values()}
# Deeper folders first, so "rendering/movie/X.h" is the sub-library's.
folders = sorted(ranks, key=lambda f: -len(f))

def folder_of(path):
    for folder in folders:
        if path.startswith(folder + '/'):
            return folder
    return None

def rank_of_links(text):
    """Highest rank among the project libraries a CMakeLists.txt names."""
    best = None
    for name in re.findall(r'\bveltrane_[a-z0-9_]+\b(?!\s*\()', text):
        if name in targets:
            best = targets[name] if best is None else max(best, targets[name])
    return best

errors = []
include = re.compile(r'^\s*#\s*include\s*"([a-z0-9_]+/[^"]+)"')
sources = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')

def check_file(path, own_rank, own_label, standalone=False):
    try:
        text = open(path, encoding='utf-8', errors='replace').read()
    except OSError:
        return
    for number, line in enumerate(text.split('\n'), 1):
        m = include.match(line)
        if not m:
            continue
        target = m.group(1)
        if target.startswith('tests/support/'):
            continue
        if target.startswith('tests/'):
            target = target[len('tests/'):]
        folder = folder_of(target)
        if folder is None:
            # Dependencies' headers ("SDL3/SDL.h", "sljit/...") are not ours.
            if os.path.isdir(target.split('/')[0]) or os.path.isdir('tests/' + target.split('/')[0]):
                errors.append(f'{path}:{number}: includes "{m.group(1)}", a folder not in docs/layers.md')
            continue
        rank = ranks[folder][0]
        if standalone and folder != own_label:
            errors.append(f'{path}:{number}: includes "{m.group(1)}"; {own_label} includes nothing of the libraries')
        elif rank > own_rank:
            errors.append(f'{path}:{number}: includes "{m.group(1)}" ({folder}, rank {rank}) '
                          f'above {own_label} (rank {own_rank})')

def walk(top):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = [d for d in dirnames if not d.startswith('.') and d != 'build']
        for name in filenames:
            yield os.path.join(dirpath, name)

# Library folders and their tests.
for base_dir in ('', 'tests/'):
    for folder in ranks:
        top = base_dir + folder
        if not os.path.isdir(top):
            continue
        for path in walk(top):
            inner = path[len(base_dir):] if base_dir else path
            own = folder_of(inner)
            if own != folder:
                continue  # a sub-library's file, checked with its own rank
            rank = ranks[own][0]
            if path.endswith(sources):
                check_file(path, rank, own, standalone=(rank == 0))
            elif os.path.basename(path) == 'CMakeLists.txt':
                text = open(path, encoding='utf-8').read()
                named = set(re.findall(r'\bveltrane_[a-z0-9_]+\b(?!\s*\()', text))
                for name in sorted(named):
                    if name in targets and targets[name] > rank:
                        errors.append(f'{path}: links {name} (rank {targets[name]}) above {own} (rank {rank})')

# Links written anywhere: a library links only libraries at or below its rank.
link_call = re.compile(r'target_link_libraries\(\s*([A-Za-z0-9_:]+)([^)]*)\)', re.S)
for path in walk('.'):
    if os.path.basename(path) != 'CMakeLists.txt' and not path.endswith('.cmake'):
        continue
    for m in link_call.finditer(open(path, encoding='utf-8').read()):
        library = m.group(1)
        if library not in targets:
            continue
        for name in sorted(set(re.findall(r'\bveltrane_[a-z0-9_]+\b', m.group(2)))):
            if name in targets and targets[name] > targets[library]:
                errors.append(f'{path[2:]}: links {library} (rank {targets[library]}) to {name} (rank {targets[name]})')

# tests/ folders that are no library's.
for name in sorted(os.listdir('tests')):
    path = os.path.join('tests', name)
    if os.path.isdir(path) and name not in ('support', 'data') and folder_of(name + '/x') is None:
        errors.append(f'{path}: tests of a folder not in docs/layers.md')

# The test support library serves every test and includes nothing of ours.
for path in walk('tests/support'):
    if path.endswith(sources):
        check_file(path, 0, 'tests/support', standalone=True)

# Fuzz targets and benchmarks take the highest rank they link.
for kind in ('fuzz', 'bench'):
    if not os.path.isdir(kind):
        continue
    for path in walk(kind):
        if not path.endswith(sources):
            continue
        directory = os.path.dirname(path)
        lists = os.path.join(directory, 'CMakeLists.txt')
        rank = None
        if directory != kind and os.path.exists(lists):
            rank = rank_of_links(open(lists, encoding='utf-8').read())
        if rank is None:
            check_file(path, 0, directory, standalone=True)
        else:
            check_file(path, rank, directory)

for error in errors:
    print(error)
if errors:
    print(f'check-layers: {len(errors)} include(s) or link(s) against the order of docs/layers.md', file=sys.stderr)
    sys.exit(1)
print('check-layers: every include and link follows docs/layers.md')
EOF
