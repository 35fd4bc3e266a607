#!/usr/bin/env python3
"""The program wires itself: every hook, handler, callback or context field that a test sets is
set by the program too, or the list of test-only hooks says why it belongs to tests alone.

    testhooks.py check ROOT LIST

walks ROOT's C++ sources and prints one line per hook that tests set and no product code sets
without a reason in LIST, and per entry of LIST that is no longer such a hook; exits 1 when
there is one. LIST holds one hook a line, its name, a tab and the reason; # starts a comment.

Test code is a file below a tests, fuzz or bench folder, or below testing/. A test sets:
  - a field of gdx's context or of its shell services (Ctx().X = ..., Ctx().Shell.X = ...);
  - a member that it gives a lambda (x.OnDone = [..]{...}), when the product declares the
    member as a std::function;
  - a hook through its setter (SetXHandler(...), SetXHook(...), SetXCallback(...),
    SetXListener(...), SetXSink(...)), when the product names the setter.
The product sets a field or member where a statement assigns it (a declaration's initial value
does not count), and a hook where it calls the setter (its declaration and definition do not
count)."""
import os
import re
import sys

TEST_FOLDERS = ("tests", "fuzz", "bench")
SKIPPED = ("build", ".git")

CONTEXT_FIELD = re.compile(r"\bCtx\(\)\s*\.\s*((?:Shell\s*\.\s*)?\w+)\s*=(?!=)")
LAMBDA_MEMBER = re.compile(r"(?:\.|->)\s*(\w+)\s*=\s*\[")
SETTER = re.compile(r"\b(Set\w*(?:Handler|Hook|Callback|Listener|Sink))\s*\(")
# How the product declares a callback member, and names a setter.
DECLARES = {"member": r"std::function<[^;\n]*>\s*{}\s*[;={{]", "setter": r"\b{}\s*\("}
# What stands before a name in its declaration or definition: a type (and a class).
DECLARED = re.compile(r"(?:^|[\s(,])(?!return\b|else\b|do\b)[A-Za-z_][\w:<>,*&]*[\s*&]+(?:\w+::)*$")


def is_test(rel):
    parts = rel.split("/")
    return parts[0] == "testing" or any(p in TEST_FOLDERS for p in parts[:-1])


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        dirs[:] = sorted(d for d in dirs if not (rel_folder == "." and d in SKIPPED))
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield rel, strip_comments(f.read())


def strip_comments(text):
    """The text with // and /* */ comments blanked (string literals kept as they are)."""
    out = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", out)


def line_before(text, at):
    return text[text.rfind("\n", 0, at) + 1:at]


def product_sets(text, name):
    """Whether a statement of the text assigns the field or member."""
    for m in re.finditer(r"\b" + re.escape(name) + r"\s*=(?!=)", text):
        before = line_before(text, m.start()).strip()
        if before == "" or before.endswith((".", "->", "Shell.")):
            return True
    return False


def product_calls(text, name):
    """Whether the text calls the setter (not merely declares or defines it)."""
    for m in re.finditer(r"\b" + re.escape(name) + r"\s*\(", text):
        if not DECLARED.search(line_before(text, m.start())):
            return True
    return False


def load_reasons(path):
    reasons, faults = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            name, _, reason = line.partition("\t")
            if not reason.strip():
                faults.append(f"{os.path.basename(path)}:{number}: {name.strip()} names no reason")
            reasons[name.strip()] = reason.strip()
    return reasons, faults


def test_only_hooks(root):
    """{hook: first test place that sets it} for each hook no product code sets."""
    tests, product = [], []
    for rel, text in sources(root):
        (tests if is_test(rel) else product).append((rel, text))
    found = {}
    for rel, text in tests:
        fields = {m.end() for m in CONTEXT_FIELD.finditer(text)}
        for pattern, kind in ((CONTEXT_FIELD, "field"), (LAMBDA_MEMBER, "member"),
                              (SETTER, "setter")):
            for m in pattern.finditer(text):
                if kind == "member" and text.find("=", m.start()) + 1 in fields:
                    continue  # a context field, taken as one
                name = re.sub(r"\s+", "", m.group(1))
                line = text.count("\n", 0, m.start()) + 1
                found.setdefault((name, kind), f"{rel}:{line}")
    out = {}
    for (name, kind), where in sorted(found.items()):
        field = name.split(".")[-1]
        if kind == "field":
            wired = any(product_sets(t, field) for _, t in product)
        else:
            named = any(re.search(DECLARES[kind].format(re.escape(field)), t) for _, t in product)
            if not named:
                continue  # the test's own helper
            check = product_sets if kind == "member" else product_calls
            wired = any(check(t, field) for _, t in product)
        if not wired:
            out.setdefault(name, where)
    return out


def faults(root, list_path):
    reasons, out = load_reasons(list_path)
    hooks = test_only_hooks(root)
    for name, where in sorted(hooks.items()):
        if name not in reasons:
            out.append(f"{where}: a test sets {name}, which the program never sets; set it where "
                       f"the program starts, or name the reason it is the tests' alone in "
                       f"{os.path.basename(list_path)}")
    for name in sorted(set(reasons) - set(hooks)):
        out.append(f"{os.path.basename(list_path)}: {name} is listed, but no test sets it or the "
                   f"program sets it too: remove its line")
    return out


def main(argv):
    if len(argv) != 4 or argv[1] != "check":
        print("usage: testhooks.py check ROOT LIST", file=sys.stderr)
        return 2
    found = faults(argv[2], argv[3])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
