"""The state check finds a mutable global of kit/ that no listed reset puts back, and a listed
reset nobody defines, and passes the project as it stands."""
import importlib.util
import pathlib
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_state_records.py"
module_spec = importlib.util.spec_from_file_location("check_state_records", SCRIPT)
check_state_records = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(check_state_records)

RESET_LIST = """
namespace {
constexpr StateRecordReset kResets[] = {
    reset_output_state,  // a comment
};
}  // namespace
"""

OUTPUT = """
#include "kit/console/output.h"
ConsoleState console;
constexpr int kLimit = 3;
const char* const kName = "x;y";
namespace {
Text<255> pending{"a"};
int next_line(int n) { int local = n; return local; }
}  // namespace
void reset_output_state() {
  console = ConsoleState{};
  pending.clear();
}
"""


class CheckStateRecordsTest(unittest.TestCase):

    def tree(self, files):
        root = pathlib.Path(tempfile.mkdtemp())
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return root

    def test_globals_put_back_by_a_listed_reset_pass_and_constants_are_no_state(self):
        found, faults = check_state_records.check(self.tree({
            "kit/call/kit_state.cpp": RESET_LIST,
            "kit/console/output.cpp": OUTPUT,
            "kit/console/output_test.cpp": "int test_only_counter = 0;\n",
        }))
        self.assertEqual(found, ["kit/console/output.cpp: console", "kit/console/output.cpp: pending"])
        self.assertEqual(faults, [])

    def test_what_no_listed_reset_puts_back_is_named(self):
        cases = [
            # a record without a reset
            ({"kit/line/status_line.cpp": "namespace {\nSource source = nullptr;\n}\n"},
             ["kit/line/status_line.cpp: `source` is put back by no reset"]),
            # a reset that forgets one of its file's globals
            ({"kit/console/output.cpp": OUTPUT.replace("  pending.clear();\n", "")},
             ["kit/console/output.cpp: `pending` is put back by no reset"]),
            # a reset of its own that the list does not run
            ({"kit/console/output.cpp": OUTPUT.replace("reset_output_state", "reset_console_state")},
             ["kit/console/output.cpp: `console` is put back by no reset",
              "kit/console/output.cpp: `pending` is put back by no reset",
              "kit/call/kit_state.cpp: kResets lists `reset_output_state`, which no file"]),
        ]
        for files, expected in cases:
            files = {"kit/call/kit_state.cpp": RESET_LIST, "kit/console/output.cpp": OUTPUT, **files}
            _, faults = check_state_records.check(self.tree(files))
            self.assertEqual(len(faults), len(expected), faults)
            for fault, start in zip(faults, expected):
                self.assertTrue(fault.startswith(start), fault)

    def test_the_project_resets_every_record(self):
        found, faults = check_state_records.check(SCRIPT.parents[1])
        self.assertEqual(faults, [])
        self.assertIn("kit/board/call_state.cpp: call_state", found)


if __name__ == "__main__":
    unittest.main()
