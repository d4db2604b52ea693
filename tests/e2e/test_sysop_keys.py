"""The sysop's console: the status area in its views and the sysop's function keys pressed as a
terminal sends them (xterm and the Linux console), read through a terminal emulator."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

MENU_PROMPT = "What would you like to do?"
CALLER = "JOHN DOE"

# Key sequences: xterm's, then the Linux console's where it differs.
HOME = ["\x1b[H", "\x1b[1~"]
PGUP = ["\x1b[5~"]
PGDN = ["\x1b[6~"]
F2 = ["\x1bOQ", "\x1b[[B"]
F5 = ["\x1b[15~", "\x1b[[E"]
F8 = ["\x1b[19~"]
F9 = ["\x1b[20~"]
ALT_X = ["\x1bx"]
# xterm's metaSendsEscape (and tmux, the Linux console), then xterm's default 8-bit meta.
ALT_I = ["\x1bi", "\u00e9"]
# xterm's, then the Linux console's: there it is F11's code, which TERM=linux tells apart.
SHIFT_F1 = [("\x1b[1;2P", "xterm-256color"), ("\x1b[23~", "linux")]


class SysopKeysTest(unittest.TestCase):

    def setUp(self):
        if not harness.board_tool():
            self.skipTest("the board stand-in (YARNLOOM_BOARD_BIN) is not built")
        self.board = harness.Board()
        self.addCleanup(self.board.close)

    def local_door(self, env=None):
        door = harness.run_local(self.board, env=env)
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        return door

    def status(self, door):
        return door.row_text(23), door.row_text(24)

    def full_rows(self, door):
        """The two status rows as drawn, all 80 columns."""
        return tuple("".join(door.cell(row, col).data for col in range(80)) for row in (23, 24))

    def assert_inverse(self, door, view):
        """Every cell of both status rows black on light grey, as the caller window is not."""
        for row in (23, 24):
            for col in range(80):
                char = door.cell(row, col)
                self.assertEqual((char.fg, char.bg), ("black", "white"),
                                 "%s: row %d col %d %r" % (view, row, col, char.data))
        self.assertNotEqual(door.cell(2, 0).bg, "white", view)

    def idle_wake_ups(self, door, seconds):
        """Voluntary context switches of the door over a quiet spell: its wake-ups."""
        def switches():
            with open("/proc/%d/status" % door.child.pid) as f:
                return int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", f.read()).group(1))
        before = switches()
        time.sleep(seconds)
        return switches() - before

    def test_status_views_follow_home_pgup_and_pgdn_in_both_key_sets(self):
        door = self.local_door()
        line1, line2 = self.status(door)
        self.assertTrue(line1.startswith(" (Local) "), line1)
        self.assertIn("(Home)=Help", line2)
        for home in HOME:
            door.wait_for_text("(Home)=Help", row=24)
            door.send(home)
            door.wait_for_text("F2=Lkout F3=Print F4=Page F5=DOS", row=24)
            self.assertIn("Alt-  N=Next  X=Exit", door.row_text(23))
            door.send(ALT_X[0])  # back to the normal view, the request character toggled
            door.wait_for_text("(Home)=Help", row=24)
        # Alt-X twice leaves the sysop request character blank; once more makes it X.
        self.assertEqual(door.row_text(23)[72], " ")
        door.send(ALT_X[0])
        door.wait_until(lambda: door.row_text(23)[72] == "X", what="the request character X")
        door.send(PGUP[0])
        # The sample board has the main board only: the ruler shows M alone.
        door.wait_until(lambda: door.row_text(24).startswith(" Areas:"), what="the areas view")
        self.assertEqual(door.row_text(23), "       M")
        door.send(PGDN[0])
        door.wait_for_text("P/W: ************", row=23)
        self.assertIn("C1: ", door.row_text(24))

    def test_each_view_field_by_field_in_its_colours(self):
        subprocess.run([harness.board_tool(), "user", "add", self.board.dir, "ANNE AUTHOR",
                        "--level", "25", "--city", "AUSTIN, TX", "--password", "QUILL",
                        "--business-phone", "512-555-0100", "--home-phone", "512-555-0199",
                        "--expires", "991231"], check=True, capture_output=True)
        door = harness.run_call(self.board, "ANNE AUTHOR")
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)

        line1, line2 = self.full_rows(door)
        self.assertEqual(line1[:35], " (Local) ANNE AUTHOR - AUSTIN, TX  ")
        # The program name ends at column 66, then the logon time, the request character
        # (blank) and the time of day.
        self.assertEqual(line1[60:67], "Lintel ")
        self.assertRegex(line1[67:], r"^\d\d:\d\d \d\d:\d\d  $")
        self.assertEqual(line2[:52], " (00-00-00)  #On=0  Sec0=25  Up=0/0k  Dn=0/0k  (A)  ")
        self.assertRegex(line2[52:], r"^ {13}\d \(Home\)=Help  $")
        self.assert_inverse(door, "normal")

        door.send(HOME[0])
        door.wait_for_text("F2=Lkout", row=24)
        help1 = "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \u2191\u2193=+/-5min  v"
        line1, line2 = self.full_rows(door)
        self.assertEqual(line1[:len(help1)], help1)
        self.assertRegex(line1[len(help1):], r"^\d\.\d +$")
        self.assertEqual(line2, "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump "
                                "F9=Disp F10=Chat  ")
        self.assert_inverse(door, "key help")

        door.send(PGUP[0])
        door.wait_for_text("Areas:", row=24)
        # The sample board has the main board alone: M in the first conference column.
        self.assertEqual(self.full_rows(door), ("       M".ljust(80), " Areas: ".ljust(80)))
        self.assert_inverse(door, "areas")

        door.send(PGDN[0])
        door.wait_for_text("P/W:", row=23)
        self.assertEqual(self.full_rows(door), (
            "  512-555-0100  /  512-555-0199   E/D: 991231  P/W: ************".ljust(80),
            ("  C1: " + " " * 30 + "   C2: ").ljust(80)))
        self.assertIsNone(door.find_text("QUILL"))
        self.assert_inverse(door, "caller details")

        # Alt-X brings the normal view back with the request character X, which blinks.
        shown_before = len(door.output)
        door.send(ALT_X[0])
        door.wait_until(lambda: door.row_text(23)[72:73] == "X", what="the request character")
        self.assert_inverse(door, "normal again")
        drawn = bytes(door.output[shown_before:])
        at = drawn.rfind(b"X")
        blinking = False
        for sgr in re.findall(rb"\x1b\[([0-9;]*)m", drawn[:at]):
            for param in (sgr.split(b";") if sgr else [b"0"]):
                if param in (b"", b"0", b"00", b"25"):
                    blinking = False
                elif param == b"5":
                    blinking = True
        self.assertTrue(blinking, drawn)

    def test_the_normal_view_shows_the_callers_fields_in_place(self):
        door = harness.run_call(self.board, CALLER)
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        line1, line2 = self.status(door)
        first = re.fullmatch(r" \(Local\) (.+?) - (.+?) +Lintel (\d\d:\d\d) (\d\d:\d\d)", line1)
        self.assertIsNotNone(first, line1)
        self.assertEqual(first.group(1, 2), ("JOHN DOE", "SPRINGFIELD, IL"))
        second = re.fullmatch(r" \((\d\d-\d\d-\d\d)\)  #On=(\d+)  Sec0=(\d+)  Up=(\d+/\d+k)  "
                              r"Dn=(\d+/\d+k)  \((.)\) +(-?\d+) \(Home\)=Help", line2)
        self.assertIsNotNone(second, line2)
        self.assertEqual(second.group(3), "20")  # the sample caller's security level
        self.assertEqual(second.group(6), "A")   # the activity code: at the menu

    def test_display_off_clears_the_screen_and_shows_no_status(self):
        door = self.local_door()
        door.send(F9[0])
        door.wait_until(lambda: door.row_text(24) == "" and door.row_text(23) == "",
                        what="an empty screen")
        self.assertEqual(door.screen_text().strip(), "")

    def test_a_resized_terminal_keeps_the_status_rows(self):
        door = self.local_door()
        door.child.setwinsize(20, 80)
        door.screen.resize(20, 80)
        door.wait_for_text("(Home)=Help", row=19)
        self.assertTrue(door.row_text(18).startswith(" (Local) "))
        door.child.setwinsize(25, 80)
        door.screen.resize(25, 80)
        door.wait_for_text("(Home)=Help", row=24)
        door.wait_for_text(MENU_PROMPT)

    def test_a_taller_and_narrower_terminal_keeps_the_status_rows_at_its_foot(self):
        door = self.local_door()
        door.child.setwinsize(30, 70)
        door.screen.resize(30, 70)
        # Runs of blanks shown as one, so the activity code and the help key still show.
        door.wait_for_text(" 0 (Home)=Help", row=29)
        self.assertTrue(door.row_text(28).startswith(" (Local) "), door.row_text(28))
        door.wait_for_text(MENU_PROMPT)
        self.assertEqual(door.row_text(0), "")

    def test_the_key_file_question_leaves_the_menu_answer_alone(self):
        with open(os.path.join(self.board.dir, "QUICK.TXT"), "w") as f:
            f.write("")
        for alt_i in ALT_I:
            with self.subTest(alt_i=alt_i):
                door = self.local_door()
                door.send("r")
                door.send(alt_i)
                door.wait_for_text("Input from what file: (Enter)=none?")
                door.send("QUICK.TXT\r")
                # The menu's prompt again below the question, with the half-typed R still the
                # answer: Enter reads a story (the file name's Q would quit).
                door.wait_until(lambda: (door.find_text(MENU_PROMPT + " r") or (-1,))[0]
                                > door.find_text("Input from what file:")[0],
                                what="the menu prompt redrawn")
                door.send("\r")
                door.wait_for_text("Number of story to read")
                door.send("\r")
                door.wait_for_text(MENU_PROMPT)
                door.send("q\r")
                self.assertEqual(door.wait_exit(), 0)

    def test_a_name_of_tokens_is_shown_as_written_in_the_sysops_files(self):
        name = "$PLAY$ $@$"
        subprocess.run([harness.board_tool(), "user", "add", self.board.dir, name], check=True,
                       capture_output=True)
        door = harness.run_call(self.board, name, env=harness.modem_line(self))
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        door.send(F8[0])  # LTLDUMP: "Goodbye, @FIRST@!"
        door.wait_for_text("Goodbye, $PLAY$!")
        self.assertIsNone(door.find_text(self.board.dir))
        self.assertEqual(door.wait_exit(), 0)

    def test_lock_out_writes_level_zero_to_users_at_the_close(self):
        for f2 in F2:
            door = harness.run_call(self.board, CALLER, "--speed", "38400",
                                    env=harness.modem_line(self))
            self.addCleanup(door.close)
            door.wait_for_text(MENU_PROMPT)
            door.send(f2)
            door.wait_for_text("Automatic Lock-Out completed!")
            self.assertEqual(door.wait_exit(), 0)
            shown = subprocess.run([harness.board_tool(), "show", self.board.dir, "--user",
                                    CALLER], check=True, capture_output=True, text=True).stdout
            self.assertRegex(shown, r"(?i)security\D*0\b")
            subprocess.run([harness.board_tool(), "user", self.board.dir, CALLER, "--level",
                            "20"], check=False, capture_output=True)

    def test_the_shell_runs_and_both_screens_come_back(self):
        door = self.local_door(env={"SHELL": "/bin/sh", "COMSPEC": "", "PS1": "$ "})
        door.send(F5[0])
        door.wait_for_text("Type EXIT to return to")
        door.send("echo shell-$((40+2))\r")
        door.wait_for_text("shell-42")
        # While the shell runs the door sleeps until it ends: no wake-up every clock tick.
        self.assertLess(self.idle_wake_ups(door, 1.0), 6)
        door.send("exit\r")
        door.wait_for_text("Sysop back from DOS at")
        door.wait_for_text("(Home)=Help", row=24)
        door.wait_for_text(MENU_PROMPT)
        self.assertIsNone(door.find_text("shell-42"))
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_shift_f1_types_the_boards_first_function_key_text(self):
        dat = os.path.join(self.board.dir, "PCBOARD.DAT")
        with open(dat, "rb") as f:
            lines = f.read().split(b"\r\n")
        lines[96] = b"HELP"  # the first of the ten function-key texts
        with open(dat, "wb") as f:
            f.write(b"\r\n".join(lines))
        for shift_f1, term in SHIFT_F1:
            with self.subTest(term=term):
                self.shift_f1_at_a_question(shift_f1, term)

    def shift_f1_at_a_question(self, shift_f1, term):
        door = harness.run_call(self.board, CALLER, env={"TERM": term})
        self.addCleanup(door.close)
        door.wait_for_text(MENU_PROMPT)
        door.send("r\r")
        # At a question the text is the answer typed, Enter and all.
        door.wait_for_text("Number of story to read")
        door.send(shift_f1)
        door.wait_for_text("Number of story to read (Enter)=none? HELP")
        # Not a story number: the question ends and the menu comes back below it.
        answer_row = door.find_text("=none? HELP")[0]
        door.wait_until(lambda: door.find_text(MENU_PROMPT)[0] > answer_row,
                        what="the menu after the answer HELP")
        door.send("q\r")
        self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
