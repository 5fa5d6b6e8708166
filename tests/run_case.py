#!/usr/bin/env python3
"""Runs one end-to-end case of tabvet or tabkit and compares what it did with
what the case expects: exit status, standard-error lines and output files.

A case is one text file:

    # What the case shows (comment lines start with '#').
    args: -o out.bin table.pt        (the command line after the program)
    status: 3                        (the expected exit status)
    env: NAME=value                  (optional, repeatable; {WORK} and {PRODUCT} are filled in)
    registry: none                   (optional: run without TABVET_REGISTRY)
    temp-files: 1                    (optional: files left in TMPDIR; 0 by default)
    platform: posix                  (optional: run only on this platform, posix or windows)
    program: tabkit                  (optional: the program that args are given to,
                                      tabvet by default)
    prepare: tabvet -o t.ptc t.pt    (optional, repeatable: a program and its arguments
                                      run first, in order, in the same directory;
                                      each must succeed with status 0)
    === file table.pt                (an input file, lines up to the next '===')
    === file table.pt noeol          (the same without a final newline)
    === file table.pt hex            (bytes as hexadecimal pairs)
    === file table.pt subst          (with {WORK} and {PRODUCT} filled in)
    === generate table.pt            (Python code that sets `data` to str or bytes)
    === stderr                       (the exact expected lines; {WORK}, {TMPDIR} filled in;
                                      {ANY} stands for any text within a line)
    === stderr hex                   (the same as hexadecimal pairs, line ends as LF)
    === stdout                       (the exact expected standard-output lines, as stderr)
    === stdout head                  (only the first lines of standard output, as given)
    === stdout utf-8                 (standard output read as UTF-8 rather than byte by byte;
                                      may be combined with head)
    === output out.lst               (an expected output file, as text)
    === output out.bin hex           (an expected output file, as hexadecimal pairs)
    === absent out.bin               (the file must not exist afterwards)

The case runs in a fresh work directory, with TMPDIR pointing at an empty
directory of its own, so temporary files that stay behind are found.

With --platform windows the program is a Windows build run under a wrapper
(Wine) whose registry already names the test product directory:
- cases for another platform, and cases that bring a registry file of their own
  ("registry: none"), are skipped with status 77;
- {WORK}, {PRODUCT} and {TMPDIR} become drive paths (Z:\tmp\...), and the
  slashes of the path that follows them become backslashes;
- expected text outputs are compared with CRLF line ends, hex ones as written,
  and so is an output expected to keep the content of the case's input file;
- the temporary directory reaches the program as TABVET_E2E_TEMP, which the
  prefix's TEMP and TMP expand (Wine ignores the Unix TMPDIR, TEMP and TMP),
  and TMPDIR is left as it is.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

PLATFORMS = ("posix", "windows")
PROGRAMS = ("tabvet", "tabkit")
SKIP_STATUS = 77  # CTest's SKIP_RETURN_CODE for these cases
PLACEHOLDER_PATH = re.compile(r"\{(WORK|PRODUCT|TMPDIR)\}([^\s\]\[|\"']*)")


class CaseError(Exception):
    pass


def parse_case(path):
    case = {"args": [], "status": None, "env": {}, "registry": True, "temp_files": 0,
            "platform": None, "program": "tabvet", "prepare": [], "files": [],
            "stderr": None, "stderr_hex": False,
            "stdout": None, "stdout_head": False, "stdout_utf8": False,
            "outputs": [], "absent": []}
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    i = 0
    while i < len(lines) and not lines[i].startswith("==="):
        line = lines[i]
        i += 1
        if not line.strip() or line.startswith("#"):
            continue
        key, _, value = line.partition(":")
        value = value.strip()
        if key == "args":
            case["args"] = shlex.split(value)
        elif key == "status":
            case["status"] = int(value)
        elif key == "env":
            name, _, val = value.partition("=")
            case["env"][name] = val
        elif key == "registry":
            case["registry"] = value != "none"
        elif key == "temp-files":
            case["temp_files"] = int(value)
        elif key == "platform":
            if value not in PLATFORMS:
                raise CaseError(f"unknown platform: {value}")
            case["platform"] = value
        elif key == "program":
            if value not in PROGRAMS:
                raise CaseError(f"unknown program: {value}")
            case["program"] = value
        elif key == "prepare":
            words = shlex.split(value)
            if not words or words[0] not in PROGRAMS:
                raise CaseError(f"a prepare line starts with one of {', '.join(PROGRAMS)}: {line}")
            case["prepare"].append(words)
        else:
            raise CaseError(f"unknown header line: {line}")
    while i < len(lines):
        header = lines[i][3:].split()
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("==="):
            body.append(lines[i])
            i += 1
        kind, rest = header[0], header[1:]
        flags = set(rest[1:])
        if kind == "file":
            case["files"].append((rest[0], body, flags))
        elif kind == "generate":
            case["files"].append((rest[0], body, {"generate"}))
        elif kind == "stderr":
            case["stderr"] = body
            case["stderr_hex"] = rest == ["hex"]
        elif kind == "stdout":
            if not set(rest) <= {"head", "utf-8"}:
                raise CaseError(f"unknown stdout flag: === {' '.join(header)}")
            case["stdout"] = body
            case["stdout_head"] = "head" in rest
            case["stdout_utf8"] = "utf-8" in rest
        elif kind == "output":
            case["outputs"].append((rest[0], body, flags))
        elif kind == "absent":
            case["absent"].append(rest[0])
        else:
            raise CaseError(f"unknown section: === {' '.join(header)}")
    if case["status"] is None:
        raise CaseError("the case names no status")
    return case


def body_bytes(body, flags, names, crlf=False):
    if "hex" in flags:
        return bytes.fromhex("".join(re.sub(r"#.*", "", l) for l in body))
    if "generate" in flags:
        scope = {}
        exec("\n".join(body), scope)
        data = scope["data"]
        return data.encode("latin-1") if isinstance(data, str) else data
    text = "\n".join(body)
    if body and "noeol" not in flags:
        text += "\n"
    if "subst" in flags:
        text = fill(text, names)
    if crlf:
        text = text.replace("\n", "\r\n")
    return text.encode("latin-1")


def fill(text, names):
    if names.get("windows"):
        # A placeholder starts a path: all of it takes the Windows form.
        return PLACEHOLDER_PATH.sub(
            lambda m: names[m.group(1)] + m.group(2).replace("/", "\\"), text)
    for key, value in names.items():
        if key != "windows":
            text = text.replace("{" + key + "}", value)
    return text


def windows_path(path):
    """The path as a Windows program under Wine sees it: Wine maps drive Z: to /."""
    return "Z:" + path.replace("/", "\\")


def skip_reason(case, platform):
    if case["platform"] is not None and case["platform"] != platform:
        return f"the case is for {case['platform']} only"
    if platform == "windows" and not case["registry"]:
        return "the case brings a registry file; Windows reads the system registry"
    return None


def lines_match(got, want):
    if len(got) != len(want):
        return False
    for line, pattern in zip(got, want):
        if "{ANY}" in pattern:
            regex = ".*".join(re.escape(part) for part in pattern.split("{ANY}"))
            if not re.fullmatch(regex, line, re.DOTALL):
                return False
        elif line != pattern:
            return False
    return True


def output_lines(data, encoding="latin-1"):
    """What a program printed, as lines without their ends (CR LF as LF)."""
    lines = data.decode(encoding, errors="replace").replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def stream_problems(stream, got, want):
    """The problem with a stream's lines, as a list of at most one text."""
    if lines_match(got, want):
        return []
    return [f"{stream} differs:\n  expected:\n    " + "\n    ".join(want) +
            "\n  got:\n    " + "\n    ".join(got)]


def hexdump(data):
    return "\n".join(data[i:i + 16].hex(" ") for i in range(0, len(data), 16))


def prepare(case, programs, wrapper, work, env):
    """Runs the case's prepare lines; the problem with the first that fails."""
    for words in case["prepare"]:
        result = subprocess.run(wrapper + [programs[words[0]]] + words[1:], cwd=work, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        if result.returncode != 0:
            return [f"prepare: {shlex.join(words)} ended with status {result.returncode}:\n" +
                    result.stderr.decode("latin-1")]
    return []


def run(case, programs, registry, product, wrapper, keep, platform):
    work = tempfile.mkdtemp(prefix="tabvet-case-")
    windows = platform == "windows"
    try:
        tmpdir = os.path.join(work, "tmp")
        os.mkdir(tmpdir)
        names = {"WORK": work, "PRODUCT": product, "TMPDIR": tmpdir}
        if windows:
            names = {key: windows_path(value) for key, value in names.items()}
            names["windows"] = True
        written = {}
        for name, body, flags in case["files"]:
            target = os.path.join(work, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            written[name] = body_bytes(body, flags, names)
            with open(target, "wb") as f:
                f.write(written[name])
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAREN_DEBUG", "MT_TEMPNAM_SLEEPSECS", "TABVET_REGISTRY",
                            "TABVET_FILE_TOOLKIT")}
        env["LC_ALL"] = "C"
        if windows:
            # Wine keeps its server socket below TMPDIR: a TMPDIR of the case's
            # own would start a server per run and leave it in the directory.
            env["TABVET_E2E_TEMP"] = names["TMPDIR"]
        else:
            env["TMPDIR"] = tmpdir
        if case["registry"] and not windows:
            env["TABVET_REGISTRY"] = registry
        for key, value in case["env"].items():
            env[key] = fill(value, names)
        problems = prepare(case, programs, wrapper, work, env)
        if problems:
            return problems, None
        command = wrapper + [programs[case["program"]]] + case["args"]
        result = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=600)
        if result.returncode != case["status"]:
            problems.append(f"status {result.returncode}, expected {case['status']}")
        if case["stderr"] is not None:
            got = output_lines(result.stderr)
            want = [fill(l, names) for l in case["stderr"]]
            if case["stderr_hex"]:
                got = hexdump(result.stderr.replace(b"\r\n", b"\n")).split("\n")
                want = hexdump(body_bytes(case["stderr"], {"hex"}, names)).split("\n")
            problems += stream_problems("standard error", got, want)
        if case["stdout"] is not None:
            got = output_lines(result.stdout, "utf-8" if case["stdout_utf8"] else "latin-1")
            want = [fill(l, names) for l in case["stdout"]]
            if case["stdout_head"]:
                got = got[:len(want)]
            problems += stream_problems("standard output", got, want)
        for name, body, flags in case["outputs"]:
            target = os.path.join(work, name)
            if not os.path.exists(target):
                problems.append(f"output {name} was not written")
                continue
            with open(target, "rb") as f:
                got = f.read()
            want = body_bytes(body, flags, names)
            # The program writes text with CRLF on Windows; a file it must leave
            # alone keeps the bytes the case wrote.
            if windows and "hex" not in flags and written.get(name) != want:
                want = body_bytes(body, flags, names, crlf=True)
            if got != want:
                if "hex" in flags:
                    problems.append(f"output {name} differs:\n  expected:\n{hexdump(want)}\n"
                                    f"  got:\n{hexdump(got)}")
                else:
                    problems.append(f"output {name} differs:\n  expected:\n"
                                    f"{want.decode('latin-1')}\n  got:\n{got.decode('latin-1')}")
        for name in case["absent"]:
            if os.path.exists(os.path.join(work, name)):
                problems.append(f"{name} exists but should not")
        left = os.listdir(tmpdir)
        if len(left) != case["temp_files"]:
            problems.append(f"{len(left)} files left in the temporary directory "
                            f"({', '.join(sorted(left))}), expected {case['temp_files']}")
        return problems, result
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tabvet", required=True)
    parser.add_argument("--tabkit", help="the tabkit program, for cases that run it")
    parser.add_argument("--registry", required=True, help="the test registry file")
    parser.add_argument("--product", required=True, help="the test product directory")
    parser.add_argument("--wrapper", default="", help="a command to run the programs under")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--platform", choices=PLATFORMS, default="posix",
                        help="the platform the program was built for")
    parser.add_argument("case")
    options = parser.parse_args()
    programs = {"tabvet": os.path.abspath(options.tabvet)}
    if options.tabkit:
        programs["tabkit"] = os.path.abspath(options.tabkit)
    options.registry = os.path.abspath(options.registry)
    options.product = os.path.abspath(options.product)
    try:
        case = parse_case(options.case)
        reason = skip_reason(case, options.platform)
        if reason is not None:
            print(f"{options.case}: skipped on {options.platform}: {reason}")
            return SKIP_STATUS
        needed = {case["program"]} | {words[0] for words in case["prepare"]}
        if not needed <= programs.keys():
            raise CaseError("the case runs tabkit, but no --tabkit was given")
        problems, result = run(case, programs, options.registry, options.product,
                               shlex.split(options.wrapper), options.keep, options.platform)
    except (CaseError, OSError, subprocess.SubprocessError) as error:
        print(f"{options.case}: {error}")
        return 1
    if problems:
        print(f"{options.case}: FAILED")
        for problem in problems:
            print("- " + problem)
        if result is not None and case["stderr"] is None and result.stderr:
            print("standard error was:\n" + result.stderr.decode("latin-1"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
