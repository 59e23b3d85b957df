#!/usr/bin/python3
"""No co_await expression in the sources builds a lambda or a braced list.

GCC 12 miscompiles such a temporary when it is converted to a parameter of
the awaited call (a lambda or a functor into std::function, a braced list
into a struct):
it copies the temporary bitwise into the coroutine's frame and destroys both
copies, so whatever the temporary holds is released twice. orvanta-check
once freed its endpoint address that way at exit. Name the value first and
pass the name:

    const Attempt attempt = [url](HttpClient& client) { ... };
    co_await login->inLoginOrder(attempt);

    coroutine_temporaries_test.py SOURCE_ROOT
"""
import pathlib
import re
import sys

FOLDERS = ("app", "engine", "webview", "host", "check", "tools", "tests", "bench")


def code_only(text):
    """The text with comments and string literals blanked, lines kept."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"(?P<d>[^(]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|'
                         r"'(?:\\.|[^'\\\n])*'", re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def awaited_expressions(code):
    """Each co_await's expression, up to the end of its statement."""
    for match in re.finditer(r"\bco_await\b", code):
        depth, at = 0, match.end()
        while at < len(code):
            c = code[at]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    break
                depth -= 1
            elif c == ";" and depth == 0:
                break
            at += 1
        yield match.start(), code[match.end():at]


def main(root):
    found = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or "build" in path.relative_to(root).parts[:1]:
                continue
            code = code_only(path.read_text(encoding="utf-8", errors="replace"))
            for start, expression in awaited_expressions(code):
                # A lambda's introducer, or braces of any kind (Type{...}
                # converted to another parameter type is hit as well);
                # subscripts (name[i]) are neither.
                if re.search(r"(^|[(,=\s])\[[^\]]*\]\s*[({]|\{", expression):
                    line = code.count("\n", 0, start) + 1
                    found.append(f"{path.relative_to(root)}:{line}: co_await{' '.join(expression.split())}")
    for entry in found:
        print(entry)
    if found:
        print(f"{len(found)} co_await expression(s) build a temporary that GCC 12 destroys twice; "
              "name it before the co_await")
        return 1
    print("no co_await expression builds a lambda or a braced temporary")
    return 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
