#!/usr/bin/env python3
"""Fails when an include points up the stack of folders or reaches the host outside platform/.

The stack, lowest first, is LAYERS below; docs/architecture.md explains it. A file may include
headers of its own folder and of folders lower down, named from the repository's root; a
relative include that climbs out of its folder ("../console/output.h") would hide where it
goes, so it is refused. Host headers (POSIX, termios, ncurses, ...) belong to platform/; tests,
fuzz targets, benchmarks and the tools may use them too, because they drive the program from
outside.

The build enforces the order of calls as well (cmake/layers.cmake: each layer's link check
fails on a call up the stack); what the linker cannot see, an include of a header that is
only declarations or inline code, and the host headers, is checked here.
"""
import pathlib
import re
import sys

LAYERS = [
    "platform",
    "platform/time",
    "platform/dos",
    "platform/screen",
    "platform/pc",
    "kit/util",
    "kit/files",
    "kit/board",
    "kit/line",
    "kit/console",
    "kit/call",
    "kit",
    "story",
    "tools",
    "bench",
]

STANDARD_HEADERS = set("""
algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
climits clocale cmath compare complex concepts condition_variable csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
iostream istream iterator limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator set shared_mutex source_location
span sstream stack stdexcept stop_token streambuf string string_view system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
""".split())

OUTSIDE_DRIVERS = re.compile(r"(_test\.cpp|_test_support\.h|_fixture\.h|_test_dir\.h|_fuzz\.cpp|_bench\.cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path: str):
    """The index of the deepest layer folder that holds path, or None."""
    best = None
    for index, folder in enumerate(LAYERS):
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(LAYERS[best]):
                best = index
    return best


def check(root: pathlib.Path):
    faults = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".cpp") or "build" in file.relative_to(root).parts[:1]:
            continue
        rel = file.relative_to(root).as_posix()
        own = layer_of(rel)
        if own is None:
            continue
        may_use_host = LAYERS[own].startswith("platform") or LAYERS[own] in ("tools", "bench") or OUTSIDE_DRIVERS.search(rel)
        for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            if kind == '"' and ".." in pathlib.PurePosixPath(header).parts:
                faults.append(f"{rel}:{number}: relative include {header} climbs out of its folder")
            elif kind == '"':
                target = layer_of(header)
                if target is not None and target > own:
                    faults.append(f"{rel}:{number}: {LAYERS[own]} includes {header}, which is above it in {LAYERS[target]}")
            elif not may_use_host and header not in STANDARD_HEADERS and not header.startswith(("gtest/", "gmock/")):
                faults.append(f"{rel}:{number}: host header <{header}> outside platform/")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the order of layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
