"""The sysop with a remote caller: chat (F10) typed on both sides, and the DOS shell (F5) run
while the caller stays on the line. The caller is scripted on a socket line and reads its
screen through pyte from CP437 bytes; the sysop types on the door's own terminal."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import test_remote_caller as remote  # noqa: E402

MENU_PROMPT = "What would you like to do?"
CHAT_INTRO = "Press (ESC) to exit chat mode."
CHAT_ENDED = "Sysop CHAT ended at"
F10 = ["\x1b[21~"]
F5 = ["\x1b[15~", "\x1b[[E"]
ESC = "\x1b"
# Longer than a row: word wrap must carry the word that reaches the end of it.
LONG_WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima "
              "mike november oscar papa")


def rows_of(screen):
    return [row.rstrip() for row in screen.display]


def colour_at(screen, text):
    """(colour, bright) of the first cell of text on a pyte screen, None when it is not there."""
    for y, row in enumerate(screen.display):
        x = row.find(text)
        if x >= 0:
            return harness.colour_of(screen.buffer[y][x])
    return None


class SysopWithRemoteCallerTest(unittest.TestCase):

    setUp = remote.RemoteCallerTest.setUp
    call_on_socket = remote.RemoteCallerTest.call_on_socket

    def connected(self):
        door, caller = self.call_on_socket()
        caller.wait_for_text(MENU_PROMPT)
        door.wait_for_text(MENU_PROMPT)
        return door, caller

    def both_see(self, door, caller, text):
        caller.wait_for_text(text)
        door.wait_for_text(text)

    def test_chat_both_sides_type_in_their_colours_with_word_wrap_and_only_the_sysop_ends_it(self):
        door, caller = self.connected()
        door.send(F10[0])
        door.wait_for_text(CHAT_INTRO)  # the sysop's own hint, never sent to the caller
        self.both_see(door, caller, "Sysop CHAT active at")
        self.assertNotIn(CHAT_INTRO, caller.text())
        self.both_see(door, caller, "The sysop would like a word with you")

        caller.send("hello from the caller")
        self.both_see(door, caller, "hello from the caller")
        door.send("\r")
        door.send("hi from the sysop")
        self.both_see(door, caller, "hi from the sysop")
        for screen in (caller.screen, door.screen):
            # Bright white, not the default grey the door's other text has.
            self.assertEqual(colour_at(screen, "hello from the caller"), ("white", True))
            self.assertEqual(colour_at(screen, "hi from the sysop"), ("green", True))

        # Esc from the caller is typed text, not the end of the chat.
        caller.send(ESC + "\rstill chatting")
        self.both_see(door, caller, "still chatting")
        self.assertNotIn(CHAT_ENDED, caller.text())

        # A word that reaches the end of the row moves whole to the next one.
        door.send("\r" + LONG_WORDS)
        self.both_see(door, caller, "oscar papa")
        for screen in (caller.screen, door.screen):
            rows = rows_of(screen)
            first = next(i for i, row in enumerate(rows) if row.startswith("alpha bravo"))
            self.assertLessEqual(len(rows[first]), 79)
            wrapped = (rows[first] + " " + rows[first + 1]).split()
            self.assertEqual(wrapped, LONG_WORDS.split(), rows[first:first + 2])

        # Backspace from the caller takes the last character back on both screens.
        caller.send("\rtypo!\x08\x08?")
        self.both_see(door, caller, "typ?")
        self.assertNotIn("typo", caller.text())
        self.assertIsNone(door.find_text("typo"))

        door.send(ESC)
        self.both_see(door, caller, CHAT_ENDED)
        # Back at the menu's key wait: the caller's next answer is a command again.
        caller.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_the_shell_keeps_the_callers_line_and_both_screens_come_back(self):
        for f5 in F5:
            with self.subTest(key=repr(f5)):
                self.shell_during_a_remote_call(f5)

    def shell_during_a_remote_call(self, f5):
        door, caller = self.connected()
        caller.send("r\r")
        caller.wait_for_text("Number of story to read")
        door.send(f5)
        door.wait_for_text("Type EXIT to return to")
        caller.wait_for_text("Sysop exited to DOS at")
        door.send("echo shell-$((40+2))\r")
        door.wait_for_text("shell-42")
        # What the caller types meanwhile is kept for the door, not lost or shown to the shell.
        caller.send("1\r")
        time.sleep(0.5)
        caller.pump()
        door.pump()
        self.assertIsNone(door.find_text("1: not found"))
        door.send("exit\r")
        caller.wait_for_bytes(b"Sysop back from DOS at")
        # The prompt comes back on both screens and the answer typed meanwhile is taken.
        self.both_see(door, caller, "Number of story to read (Enter)=none? 1")
        self.both_see(door, caller, "Every night for forty years old Tom")
        self.both_see(door, caller, "Press (Enter) to continue:")
        door.wait_for_text("(Home)=Help", row=24)
        self.assertIsNone(door.find_text("shell-42"))
        self.assertNotIn(b"shell-42", caller.received)
        caller.send("\r")
        caller.wait_for_text(MENU_PROMPT)
        caller.send("q\r")
        self.assertEqual(door.wait_exit(), 0)

    def test_a_caller_who_hangs_up_during_the_shell_ends_the_call_once_it_is_left(self):
        door, caller = self.connected()
        door.send(F5[0])
        door.wait_for_text("Type EXIT to return to")
        caller.socket.close()
        time.sleep(0.3)
        door.send("exit\r")
        door.wait_for_text(remote.CARRIER_LOST, timeout=5)
        self.assertEqual(door.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
