#!/usr/bin/env python3
"""Fails when a mutable global of kit/ is put back by no reset of the kit's one list.

Every variable at namespace scope in kit/ that is not const is state a test could see left over
from the test before. reset_kit_state (kit/call/kit_state.cpp) runs the resets listed in its
kResets; each such variable must be named in the body of a listed reset defined in its own
file. `--list` prints the variables found.
"""
import pathlib
import re
import sys

RESET_LIST = "kit/call/kit_state.cpp"
NOT_PROGRAM = re.compile(r"(_test\.cpp|_fuzz\.cpp|_bench\.cpp)$")
KEYWORDS = re.compile(r"^(constexpr|const|using|typedef|return|extern|static_assert|template|friend"
                      r"|enum|struct|class|union|namespace|case|goto)\b")
DEFINITION = re.compile(r"^(?:(?:static|inline|thread_local)\s+)*[A-Za-z_][\w:<>, *&]*?[\w>*&]\s+"
                        r"(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*(?:=.*|\{.*\})?;$", re.S)


def plain_code(text):
    """The text without comments, string and character contents, and preprocessor lines."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return re.sub(r"^\s*#[^\n]*", "", text, flags=re.M)


def matching_brace(code, start):
    depth = 0
    for index in range(start, len(code)):
        if code[index] == "{":
            depth += 1
        elif code[index] == "}":
            depth -= 1
            if depth == 0:
                return index
    return len(code) - 1


def namespace_globals(code):
    """Names of the non-const variables defined at namespace scope (named or anonymous)."""
    names = []
    statement = ""
    index = 0
    while index < len(code):
        char = code[index]
        if char == "{":
            head = " ".join(statement.split())
            if re.search(r"\bnamespace\b[\w\s:]*$", head):
                statement = ""
                index += 1
                continue
            end = matching_brace(code, index)
            if re.search(r"[\w\]]\s*=?$", head) and "(" not in head and not KEYWORDS.match(head):
                statement += code[index:end + 1]  # a braced initialiser
            else:
                statement = ""  # a function, type or other block
            index = end + 1
            continue
        if char == "}":
            statement = ""
        elif char == ";":
            text = " ".join(statement.split()) + ";"
            declarator = re.split(r"[={]", text, maxsplit=1)[0]
            if not KEYWORDS.match(text) and "(" not in declarator:
                match = DEFINITION.match(text)
                if match:
                    names.append(match.group("name"))
            statement = ""
        else:
            statement += char
        index += 1
    return names


def function_bodies(code):
    """Each `void name() {...}` defined in the code: name to body."""
    bodies = {}
    for match in re.finditer(r"\bvoid\s+(\w+)\s*\(\s*\)\s*\{", code):
        start = match.end() - 1
        bodies[match.group(1)] = code[start:matching_brace(code, start) + 1]
    return bodies


def listed_resets(code):
    match = re.search(r"kResets\[\]\s*=\s*\{(.*?)\};", code, re.S)
    return re.findall(r"\b\w+\b", match.group(1)) if match else []


def program_files(root):
    for file in sorted((root / "kit").rglob("*.cpp")):
        if not NOT_PROGRAM.search(file.name):
            yield file.relative_to(root).as_posix(), plain_code(file.read_text(encoding="utf-8"))


def check(root):
    """(the globals found as "file: name", the faults)."""
    root = pathlib.Path(root)
    list_file = root / RESET_LIST
    if not list_file.exists():
        return [], [f"{RESET_LIST}: missing, so nothing resets the kit"]
    resets = set(listed_resets(plain_code(list_file.read_text(encoding="utf-8"))))
    found, faults, defined = [], [], set()
    for rel, code in program_files(root):
        bodies = function_bodies(code)
        defined.update(name for name in bodies if name in resets)
        own_resets = [body for name, body in bodies.items() if name in resets]
        for name in namespace_globals(code):
            found.append(f"{rel}: {name}")
            if not any(re.search(rf"\b{re.escape(name)}\b", body) for body in own_resets):
                faults.append(f"{rel}: `{name}` is put back by no reset in {RESET_LIST}'s kResets")
    for name in sorted(resets - defined):
        faults.append(f"{RESET_LIST}: kResets lists `{name}`, which no file of kit/ defines")
    return found, faults


def main():
    args = [arg for arg in sys.argv[1:] if arg != "--list"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    found, faults = check(root)
    if "--list" in sys.argv:
        print("\n".join(found))
        print(f"{len(found)} mutable global(s) in kit/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} state record(s) outside the kit's reset", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
