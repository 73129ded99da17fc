#!/usr/bin/env python3
"""Checks the task definitions against the part of the Task Scheduler schema
they use (task_xml/task_scheduler.xsd) with xmllint.

The definitions are the expected documents in task_xml/, which the Windows
test task_xml_tests compares byte for byte with what the program writes. Each
is checked as schtasks.exe reads it, in UTF-16 with a byte-order mark, and
must validate; then spoiled copies of it, each with one fault the schema must
catch, must not.

Usage: check_task_schema.py TASK_XML_DIR
"""

import os
import subprocess
import sys
import tempfile

DOCUMENTS = ("agent_escaped.xml", "agent_bare_user.xml", "watchdog.xml")


def replaced(old, new):
    """A fault made by replacing every old with new; None where old is absent."""
    return lambda text: text.replace(old, new) if old in text else None


def priority_in_principal(text):
    setting = "    <Priority>7</Priority>\n"
    return text.replace(setting, "").replace("    </Principal>", "  " + setting + "    </Principal>")


def logon_user_first(text):
    # The trigger's own elements follow the base's in sequence.
    enabled = "      <Enabled>true</Enabled>\n"
    start = text.find("<LogonTrigger>")
    if start < 0:
        return None
    user_at = text.index("      <UserId>", start)
    user = text[user_at:text.index("\n", user_at) + 1]
    return text.replace(enabled + user, user + enabled, 1)


# Each a fault the schema must catch, and how to put it into a document.
FAULTS = (
    ("a misspelt setting", replaced("RestartOnFailure>", "RestartOnFaliure>")),
    ("a setting inside the principal", priority_in_principal),
    ("the trigger's user before Enabled", logon_user_first),
    ("more restarts than the schema holds", replaced("<Count>255</Count>", "<Count>999</Count>")),
    ("a run level Task Scheduler does not know", replaced("RunLevel>", "RunLvl>")),
    ("the action's context naming no principal", replaced('Context="Author"', 'Context="Nobody"')),
)


def valid(xsd, text, folder):
    path = os.path.join(folder, "task.xml")
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + text.encode("utf-16-le"))
    run = subprocess.run(["xmllint", "--noout", "--schema", xsd, path], capture_output=True, text=True)
    return run.returncode == 0, run.stderr.strip()


def main():
    folder = sys.argv[1]
    xsd = os.path.join(folder, "task_scheduler.xsd")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in DOCUMENTS:
            with open(os.path.join(folder, name), encoding="utf-8") as source:
                text = source.read()
            ok, why = valid(xsd, text, scratch)
            if not ok:
                failures.append(f"{name} does not validate: {why}")
            for fault, spoil in FAULTS:
                bad = spoil(text)
                if bad is None:
                    continue
                ok, _ = valid(xsd, bad, scratch)
                if ok:
                    failures.append(f"{name} with {fault} validates")
                else:
                    print(f"{name} with {fault}: refused")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
