"""A caller in a web browser: Debian's chromium, headless, driven through chromium-driver, on
the page `serve --http` gives. Keys are typed as a person types them; the screen is read from
xterm.js's own buffer. The caller logs on, reads a story through its More prompts and sees
what a telnet caller sees, begins a story in the visual editor with the cursor and editing
keys, closes the tab in the middle of an addition, and is told the board is busy when the
nodes are full."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import pyte  # noqa: E402
import story_files  # noqa: E402
from door_texts import COMMAND_PROMPT, FULL_SCREEN, MENU_PROMPT, SEPARATOR, TITLE_PROMPT  # noqa: E402,E501
from remote_caller import TELNET_COMMAND, RemoteCaller, Server  # noqa: E402
from test_serve import read_records  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")

PASSWORD = "LOOM"
NAME = "WEB WALKER"
MORE = "More: (Enter) or (Y)es, (N)o, (NS)non-stop?"
READ = "Number of story to read (Enter)=none?"
CONTINUE = "Press (Enter) to continue"
ADD_TO = "Number of story to add to (Enter)=none?"
BACK = "(D) the door again, (G) goodbye?"
VISUAL_EDITOR = "(Escape)=Exit"
INSERT = "\u2502  Insert Mode  \u2502"
OVERTYPE = "\u2502 Overtype Mode \u2502"
MINUTES_LEFT = re.compile(r"\(\d+ left\)")
CARRIER_LOST = b"Carrier Lost ..."
DISCONNECTED = b"Automatic Disconnect Completed!"
# CP437 art as a board's stories carry it: box lines, shades and blocks.
ART = ["\u2554\u2550\u2550\u2550\u2557 \u250c\u2500\u2500\u2510 \u2591\u2592\u2593\u2588"
       " \u2580\u2584\u258c\u2590",
       "\u2551 \u25a0 \u2551 \u2502\u00fc\u00e9\u2502 \u2593\u2592\u2591 \u00bd\u00b0",
       "\u255a\u2550\u2550\u2550\u255d \u2514\u2500\u2500\u2518 \u2588\u2588\u2588"]
STORY_LINES = ART + ["Line %02d of the tale of the woven hill." % n for n in range(1, 41)]
# Where the test's screenshot goes, when asked for (the README's picture).
SCREENSHOT = os.environ.get("YARNLOOM_WEB_SCREENSHOT")

tool = harness.board_tool_or_skip


def wait_until(condition, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("never came: " + what())
        time.sleep(0.05)


def caller_logs(board_dir):
    """What the caller logs of the board and its nodes hold, all together."""
    found = b""
    for folder, _, names in os.walk(board_dir):
        for name in names:
            if name.upper().startswith("CALLER"):  # CALLER, or CALLERn on a node
                with open(os.path.join(folder, name), "rb") as f:
                    found += f.read()
    return found


class WebServer(Server):
    """yarnloom-board serve with its web page, both on free ports."""

    def __init__(self, board_dir, options=()):
        super().__init__(tool(), board_dir, None, harness.door_env(), "--http", "0", *options,
                         ready="the web page on")
        self.url = re.search(r"the web page on (http://\S+)", self.log()).group(1)


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1000,720"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


SCREEN_SCRIPT = """
const term = window.loom && window.loom.term;
if (!term) return null;
const buffer = term.buffer.active;
const rows = [];
for (let y = 0; y < term.rows; y++) {
  const line = buffer.getLine(buffer.viewportY + y);
  rows.push(line ? line.translateToString(true) : '');
}
return {rows: rows, x: buffer.cursorX, y: buffer.cursorY, cols: term.cols,
        open: window.loom.socket.readyState === WebSocket.OPEN,
        status: document.getElementById('status').textContent};
"""


FIT_SCRIPT = """
const term = window.loom && window.loom.term;
if (!term) return null;
const screen = term.element.querySelector('.xterm-screen').getBoundingClientRect();
const room = document.getElementById('terminal').getBoundingClientRect();
return {cols: term.cols, rows: term.rows, width: screen.width, height: screen.height,
        room_width: room.width, room_height: room.height};
"""


class BrowserCaller:
    """One tab of the page: keys typed into xterm.js, its screen read from its buffer."""

    def __init__(self, driver, url):
        self.driver = driver
        driver.get(url)
        self.keys = wait_until(
            lambda: driver.find_elements(By.CSS_SELECTOR, ".xterm-helper-textarea"),
            lambda: "the terminal on the page")[0]

    def screen(self):
        return self.driver.execute_script(SCREEN_SCRIPT) or {"rows": [], "open": False}

    def text(self):
        return "\n".join(self.screen()["rows"])

    def wait_for(self, wanted, timeout=30.0):
        return wait_until(lambda: wanted in self.text(), lambda: "%r on the page:\n%s"
                          % (wanted, self.text()), timeout)

    def wait_for_prompt(self, prompt):
        """Until prompt is the last thing on the cursor's row: drawn and still unanswered."""
        def waiting():
            s = self.screen()
            return s["rows"] and s["rows"][s["y"]].rstrip().endswith(prompt)
        wait_until(waiting, lambda: "the prompt %r:\n%s" % (prompt, self.text()))

    def wait_for_cursor(self, row, column):
        wait_until(lambda: (self.screen().get("y"), self.screen().get("x")) == (row, column),
                   lambda: "the cursor at %d,%d (now %s,%s):\n%s" % (
                       row, column, self.screen().get("y"), self.screen().get("x"),
                       self.text()))

    def type(self, *keys):
        self.keys.send_keys(*keys)

    def control(self, letter):
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(letter).key_up(
            Keys.CONTROL).perform()


class TelnetScreen:
    """A telnet caller's terminal: serve's bytes, telnet commands taken out, drawn as CP437
    into an 80x25 screen."""

    def __init__(self, port):
        self.caller = RemoteCaller(port)

    def rows(self):
        self.caller.pump()
        screen = harness.DoorScreen(harness.COLS, harness.ROWS)
        pyte.Stream(screen).feed(TELNET_COMMAND.sub(b"", self.caller.raw).decode("cp437"))
        return [row.rstrip() for row in screen.display]

    def wait_for(self, wanted, timeout=30.0):
        wait_until(lambda: wanted in "\n".join(self.rows()),
                   lambda: "%r on the telnet screen:\n%s" % (wanted, "\n".join(self.rows())),
                   timeout)

    def send(self, text):
        self.caller.send(text)


@unittest.skipIf(webdriver is None, "python3-selenium is not installed (scripts/install-deps.sh)")
@unittest.skipIf(not CHROMIUM or not CHROMEDRIVER,
                 "chromium and chromium-driver are not installed (scripts/install-deps.sh)")
class WebCallerTest(unittest.TestCase):

    def setUp(self):
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.story_text = "".join(line + "\r\n" for line in STORY_LINES).encode("cp437")
        with open(self.path("STORY1.TXT"), "wb") as f:
            f.write(self.story_text)
        story_files.write_story_list(self.path("STORIES.DAT"), [
            story_files.story_record(title="The Woven Hill", display_file_name="STORY1.TXT",
                                     author="Mary Smith", last_update="01-02-91",
                                     last_addition_by="Mary Smith", start_date="01-02-91")])
        subprocess.run([tool(), "user", "add", self.board.dir, NAME, "--password", PASSWORD,
                        "--page-length", "20"], check=True, stdout=subprocess.DEVNULL)
        self.driver = start_browser()
        self.addCleanup(self.driver.quit)

    def path(self, name):
        return os.path.join(self.board.dir, name)

    def serve(self, *options):
        server = WebServer(self.board.dir, options)
        self.addCleanup(server.close)
        return server

    def log_on(self, caller):
        caller.wait_for("What is your name?")
        caller.type(NAME.lower() + Keys.ENTER)
        caller.wait_for("Password?")
        caller.type(PASSWORD.lower() + Keys.ENTER)
        caller.wait_for_prompt(MENU_PROMPT)

    def test_a_story_with_art_reads_in_the_browser_as_a_telnet_caller_sees_it(self):
        server = self.serve("--nodes", "2")
        browser = BrowserCaller(self.driver, server.url)
        # 80x25 whatever the window: a smaller one only takes a smaller font, all of it seen.
        for width, height in ((1000, 720), (640, 420)):
            self.driver.set_window_size(width, height)
            def fitted():
                f = self.driver.execute_script(FIT_SCRIPT)
                return f and (f["cols"], f["rows"]) == (80, 25) and \
                    f["width"] <= f["room_width"] and f["height"] <= f["room_height"]
            wait_until(fitted, lambda: "80x25 fitted into %dx%d: %s" % (
                width, height, self.driver.execute_script(FIT_SCRIPT)))
        self.driver.set_window_size(1000, 720)
        self.log_on(browser)
        browser.type("r" + Keys.ENTER)
        browser.wait_for_prompt(READ)
        browser.type("1" + Keys.ENTER)
        browser.wait_for(MORE)
        seen_in_browser = browser.screen()["rows"]
        for line in ART:
            self.assertIn(line, seen_in_browser)
        if SCREENSHOT:
            self.driver.save_screenshot(SCREENSHOT)

        # The same caller on a telnet line, the browser's call ended first.
        browser.type("n" + Keys.ENTER)
        browser.wait_for_prompt(CONTINUE + ":")
        browser.type(Keys.ENTER)
        browser.wait_for_prompt(MENU_PROMPT)
        browser.type("q" + Keys.ENTER)
        browser.wait_for_prompt(BACK)
        browser.type("g")
        wait_until(lambda: "The call has ended" in browser.screen()["status"],
                   lambda: "the page's call to end:\n" + browser.text())
        telnet = TelnetScreen(server.port)
        self.addCleanup(telnet.caller.close)
        telnet.wait_for("What is your name?")
        telnet.send(NAME.lower() + "\r")
        telnet.wait_for("Password?")
        telnet.send(PASSWORD + "\r")
        telnet.wait_for(MENU_PROMPT)
        telnet.send("r\r")
        telnet.wait_for(READ)
        telnet.send("1\r")
        telnet.wait_for(MORE)
        # The minutes left are the caller's, not the terminal's: the first call may have used one.
        def screen(rows):
            return [MINUTES_LEFT.sub("(N left)", row.rstrip()) for row in rows]
        self.assertEqual(screen(seen_in_browser), screen(telnet.rows()))

    def test_a_story_begun_in_the_visual_editor_and_a_tab_closed_mid_addition(self):
        server = self.serve()
        self.driver.switch_to.new_window("tab")  # the first tab stays when this one closes
        browser = BrowserCaller(self.driver, server.url)
        self.log_on(browser)
        browser.type("b" + Keys.ENTER)
        browser.wait_for_prompt(TITLE_PROMPT)
        browser.type("Keys of the Loom" + Keys.ENTER)
        browser.wait_for_prompt(FULL_SCREEN)
        browser.type(Keys.ENTER)
        browser.wait_for(VISUAL_EDITOR)
        browser.wait_for_cursor(6, 4)  # the editor drawn whole, on line 1
        # (keys, {row: its text then}, where the cursor then is)
        steps = [
            ("Nightfall came.", {6: " 1: Nightfall came.", 7: " 2:"}, (6, 19)),
            (Keys.ARROW_LEFT * 5, {}, (6, 14)),
            ("soon ", {6: " 1: Nightfall soon came."}, (6, 19)),
            (Keys.ARROW_DOWN + "The end", {7: " 2: The end"}, (7, 11)),
            (Keys.ARROW_UP + Keys.HOME, {}, (6, 4)),
            (Keys.DELETE, {6: " 1: ightfall soon came."}, (6, 4)),
            (Keys.INSERT, {1: OVERTYPE}, None),
            ("N", {6: " 1: Nghtfall soon came."}, (6, 5)),
            (Keys.INSERT + Keys.END, {1: INSERT}, (6, 23)),
            (Keys.PAGE_DOWN, {6: "15:"}, None),
            (Keys.PAGE_UP, {6: " 1: Nghtfall soon came.", 7: " 2: The end"}, (6, 4)),
            # The editor's Ctrl keys: down, up, and insert off and on.
            (Keys.CONTROL + "x" + Keys.NULL, {}, (7, 4)),
            (Keys.CONTROL + "e" + Keys.NULL, {}, (6, 4)),
            (Keys.CONTROL + "v" + Keys.NULL, {1: OVERTYPE}, None),
            (Keys.CONTROL + "v" + Keys.NULL, {1: INSERT}, None),
        ]
        for keys, rows, cursor in steps:
            with self.subTest(keys=keys):
                browser.type(keys)
                for row, text in rows.items():
                    wait_until(lambda: browser.screen()["rows"][row].rstrip().endswith(text),
                               lambda: "%r on row %d:\n%s" % (text, row, browser.text()))
                if cursor:
                    browser.wait_for_cursor(*cursor)
        browser.type(Keys.ESCAPE)
        browser.wait_for_prompt(COMMAND_PROMPT)
        browser.type("s" + Keys.ENTER)
        browser.wait_for_prompt(MENU_PROMPT)
        begun = read_records(self.board.dir)[1]
        self.assertEqual(begun["title"], "Keys of the Loom")
        with open(self.path(begun["display_file_name"]), "rb") as f:
            story = f.read()
        self.assertIn(b"\r\nNghtfall soon came.\r\nThe end\r\n", story)
        self.assertEqual(story.count(SEPARATOR), 1)

        # An addition half typed, and the tab closed: the carrier lost, nothing written.
        browser.type("a" + Keys.ENTER)
        browser.wait_for_prompt(ADD_TO)
        browser.type("2" + Keys.ENTER)
        browser.wait_for_prompt(FULL_SCREEN)
        browser.type(Keys.ENTER)
        browser.wait_for(VISUAL_EDITOR)
        browser.type("Half an addition")
        browser.wait_for(" 1: Half an addition")
        self.driver.close()
        server.wait_for_log("node 1: the door ended with exit code")
        self.assertEqual(caller_logs(self.board.dir).count(CARRIER_LOST), 1,
                         caller_logs(self.board.dir) + server.log().encode())
        with open(self.path(begun["display_file_name"]), "rb") as f:
            self.assertEqual(f.read(), story)
        self.assertEqual(read_records(self.board.dir)[1], begun)
        # The node is free again for the next caller.
        self.driver.switch_to.window(self.driver.window_handles[0])
        again = BrowserCaller(self.driver, server.url)
        again.wait_for("What is your name?")

    def test_the_board_stopped_with_a_browser_caller_in_the_door_closes_cleanly(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number):
                server = self.serve()
                browser = BrowserCaller(self.driver, server.url)
                self.log_on(browser)
                logged_before = caller_logs(self.board.dir).count(DISCONNECTED)
                server.process.send_signal(number)
                self.assertEqual(server.process.wait(timeout=30), 0, server.log())
                self.assertIn("the board is closed", server.log())
                wait_until(lambda: "The call has ended" in browser.screen()["status"],
                           lambda: "the page's call to end:\n" + browser.text())
                self.assertEqual(caller_logs(self.board.dir).count(DISCONNECTED),
                                 logged_before + 1)

    def test_the_logon_of_a_browser_caller_is_paced_and_takes_the_lowest_free_node(self):
        server = self.serve("--nodes", "2")
        telnet = RemoteCaller(server.port)
        self.addCleanup(telnet.close)
        telnet.wait_for("What is your name?")  # on node 1
        browser = BrowserCaller(self.driver, server.url)
        waits = []
        for _ in range(3):
            browser.wait_for_prompt("What is your name?")
            browser.type(NAME.lower() + Keys.ENTER)
            browser.wait_for_prompt("Password?")
            sent = time.monotonic()
            browser.type("guess" + Keys.ENTER)
            wait_until(lambda: browser.text().count("Wrong name or password.") > len(waits),
                       lambda: "the answer to a wrong password:\n" + browser.text())
            waits.append(time.monotonic() - sent)
        # The third failure from this address waits before it is answered; it ends the call.
        self.assertGreaterEqual(waits[2], 1.5)
        wait_until(lambda: "The call has ended" in browser.screen()["status"],
                   lambda: "the page's call to end:\n" + browser.text())
        server.wait_for_log("node 2: a failed logon from 127.0.0.1 (failures from there: 3)")
        browser = BrowserCaller(self.driver, server.url)
        browser.wait_for_prompt("What is your name?")
        browser.type(NAME.lower() + Keys.ENTER)
        browser.wait_for_prompt("Password?")
        browser.type(PASSWORD + Keys.ENTER)
        browser.wait_for_prompt(MENU_PROMPT)
        server.wait_for_log("node 2: %s in the door" % NAME)

    def test_a_browser_caller_who_never_logs_on_is_hung_up_at_the_logon_limit(self):
        server = self.serve("--logon-seconds", "3")
        browser = BrowserCaller(self.driver, server.url)
        browser.wait_for("What is your name?")
        browser.wait_for("No answer. Goodbye.", timeout=20)
        wait_until(lambda: "The call has ended" in browser.screen()["status"],
                   lambda: "the page's call to end:\n" + browser.text())
        server.wait_for_log("node 1: 127.0.0.1 hung up at the logon time limit")

    def test_a_browser_caller_beyond_the_nodes_is_told_the_board_is_busy(self):
        server = self.serve()
        telnet = RemoteCaller(server.port)
        self.addCleanup(telnet.close)
        telnet.wait_for("What is your name?")
        browser = BrowserCaller(self.driver, server.url)
        browser.wait_for("every node is busy")
        wait_until(lambda: "The call has ended" in browser.screen()["status"],
                   lambda: "the page's call to end:\n" + browser.text())


class WebPageFilesTest(unittest.TestCase):
    """What the page's HTTP side gives a plain client: the page and xterm.js, nothing else."""

    def test_the_page_and_its_scripts_are_served_and_nothing_outside_them(self):
        board = harness.Board()
        self.addCleanup(board.close)
        server = WebServer(board.dir)
        self.addCleanup(server.close)
        host, port = re.match(r"http://([^:/]+):(\d+)/", server.url).groups()
        for path, status, holds in [
                ("/", 200, b"xterm/xterm.js"),
                ("/caller.js", 200, b"new WebSocket("),
                ("/xterm/xterm.js", 200, b"Terminal"),
                ("/xterm/LICENSE", 200, b"MIT"),
                ("/xterm/LICENSE.addon-fit", 200, b"MIT"),
                ("/../../../../etc/passwd", 404, b""),
                ("/xterm/../../../../../etc/passwd", 404, b""),
                ("/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404, b""),
                ("/USERS", 404, b"")]:
            with self.subTest(path=path):
                with socket.create_connection((host, int(port)), timeout=20) as s:
                    s.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                               % (path, host)).encode())
                    answer = b""
                    while True:
                        data = s.recv(65536)
                        if not data:
                            break
                        answer += data
                self.assertTrue(answer.startswith(b"HTTP/1.1 %d" % status), answer[:200])
                self.assertIn(holds, answer)
                self.assertNotIn(b"root:", answer)


if __name__ == "__main__":
    unittest.main()
