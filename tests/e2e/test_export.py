"""`export DIR OUT`: the active stories as static HTML, read back with an HTML parser and in a
headless browser. What a caller wrote shows as text in its colours, never as markup or script;
a second run rewrites only what changed."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import story_files  # noqa: E402

try:
    import bs4
    import html5lib  # noqa: F401  (the parser bs4 is asked for)
except ImportError:
    bs4 = None

SEPARATOR = "(" + "-" * 70 + ")"
HOSTILE_TITLE = "<script>alert(1)</script>\"'&"
HOSTILE_LINE = "</pre><img src=x onerror=alert(2)><a href=\"javascript:alert(3)\">x</a>"


def addition(who, date, lines):
    return [SEPARATOR, "Additions made by: %s on %s" % (who, date), ""] + lines + [""]


ACTIVE_TAGS = {"script", "img", "iframe", "object", "embed", "link", "form", "base"}


def parse(path):
    with open(path, "rb") as f:
        return bs4.BeautifulSoup(f.read(), "html5lib")


def markup_problems(soup):
    """What in a page could run or load something: scripts, handlers, javascript: links."""
    problems = []
    for tag in soup.find_all(True):
        if tag.name in ACTIVE_TAGS or (tag.name == "meta" and tag.get("http-equiv")):
            problems.append(str(tag))
        for name, value in tag.attrs.items():
            text = " ".join(value) if isinstance(value, list) else value
            if name.startswith("on") or "javascript:" in text.lower():
                problems.append("%s %s=%r" % (tag.name, name, text))
    return problems


class ExportFixture(unittest.TestCase):
    """A board with a hostile story (1), a deleted one (2) and one in colours (3)."""

    def setUp(self):
        if bs4 is None:
            self.skipTest("python3-bs4 and python3-html5lib are not installed")
        self.tool = harness.board_tool_or_skip()
        self.board = harness.Board()
        self.addCleanup(self.board.close)
        self.out = tempfile.mkdtemp(prefix="yarnloom-export-")
        self.addCleanup(shutil.rmtree, self.out, True)
        d = self.board.dir
        story_files.write_stories(d, {
            1: story_files.story_record(HOSTILE_TITLE, "story0", "<b>Mallory</b>", "12-20-26",
                                        "Ann", "12-01-26"),
            3: story_files.story_record("$RED$Red @X1Fsky", "story2", "Ann Lee", "12-24-26",
                                        "Bob", "12-02-26"),
        })
        story_files.write_story_text(d, "story0", addition("MALLORY", "120126", [HOSTILE_LINE]))
        story_files.write_story_text(d, "story2", addition("ANN LEE", "120226", [
            "$RED$red words$DEFAULT$ plain",
            b"caf\x82 \xb0\xdb\xb2",
            "@X1Fwhite on blue",
            "\x1b[2J\x1b[1;1Hno escape",
        ]) + addition("BOB", "122426", ["The end."]))

    def export(self, *extra):
        result = subprocess.run([self.tool, "export", self.board.dir, self.out, *extra],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def page(self, name):
        return os.path.join(self.out, name)


class ExportTest(ExportFixture):
    def test_index_lists_the_active_stories_in_order(self):
        self.export()
        soup = parse(self.page("index.html"))
        rows = [[td.get_text() for td in tr.find_all("td")] for tr in soup.find("tbody")("tr")]
        self.assertEqual(rows, [
            ["1", HOSTILE_TITLE, "<b>Mallory</b>", "12-20-26", "Ann"],
            ["3", "Red sky", "Ann Lee", "12-24-26", "Bob"],
        ])
        links = [a["href"] for a in soup.find("tbody")("a")]
        self.assertEqual(links, ["story-1.html", "story-3.html"])
        self.assertFalse(os.path.exists(self.page("story-2.html")))

    def test_a_story_page_shows_its_additions_in_colour(self):
        self.export()
        soup = parse(self.page("story-3.html"))
        self.assertEqual([h.get_text() for h in soup("h2")],
                         ["Additions made by: ANN LEE on 120226", "Additions made by: BOB on 122426"])
        text = soup("pre")[0].get_text()
        self.assertIn("red words plain\n", text)
        self.assertIn("caf\u00e9 \u2591\u2588\u2593\n", text)
        self.assertIn("[2J[1;1Hno escape\n", text)
        self.assertNotIn("\x1b", text)
        self.assertEqual(soup("pre")[1].get_text(), "The end.\n")
        red = soup.find("span", string="red words")
        self.assertEqual(red["class"], ["f9", "b0"])
        blue = soup.find("span", string="white on blue")
        self.assertEqual(blue["class"], ["f15", "b4"])
        self.assertIn(".f9{color:#f55}", soup.find("style").string)
        self.assertEqual(soup.find("title").get_text(), "Red sky")

    def test_hostile_titles_and_texts_stay_text(self):
        self.export()
        for name in ("index.html", "story-1.html", "story-3.html"):
            soup = parse(self.page(name))
            self.assertEqual(markup_problems(soup), [], name)
        soup = parse(self.page("story-1.html"))
        self.assertEqual(soup.find("h1").get_text(), HOSTILE_TITLE)
        self.assertEqual(soup.find("title").get_text(), HOSTILE_TITLE)
        self.assertEqual(soup("pre")[0].get_text(), HOSTILE_LINE + "\n")

    def test_no_host_path_is_shown(self):
        self.export()
        for name in os.listdir(self.out):
            with open(self.page(name), "rb") as f:
                page = f.read().decode("utf-8")
            self.assertNotIn(self.board.dir, page, name)
            self.assertNotIn("story0", page, name)
            self.assertNotIn("story2", page, name)

    def test_a_second_run_rewrites_only_what_changed(self):
        self.assertIn("2 stories: 3 pages written, 0 unchanged, 0 removed", self.export())
        before = {n: os.stat(self.page(n)).st_ino for n in os.listdir(self.out)}
        self.assertIn("0 pages written, 3 unchanged", self.export())
        self.assertEqual({n: os.stat(self.page(n)).st_ino for n in os.listdir(self.out)}, before)

        with open(os.path.join(self.board.dir, "story2"), "ab") as f:
            f.write("\r\n".join(addition("CY", "122526", ["More."])).encode("cp437") + b"\r\n")
        self.assertIn("1 pages written, 2 unchanged", self.export())
        after = {n: os.stat(self.page(n)).st_ino for n in os.listdir(self.out)}
        self.assertEqual([n for n in before if after[n] != before[n]], ["story-3.html"])
        self.assertIn("More.", parse(self.page("story-3.html")).get_text())

        # A deleted story's page goes; the index follows.
        story_files.write_stories(self.board.dir, {
            3: story_files.story_record("$RED$Red @X1Fsky", "story2", "Ann Lee", "12-24-26",
                                        "Bob", "12-02-26")})
        self.assertIn("1 stories: 1 pages written, 1 unchanged, 1 removed", self.export())
        self.assertEqual(sorted(os.listdir(self.out)), ["index.html", "story-3.html"])

    def test_a_save_under_way_is_not_shown_half_written(self):
        path = os.path.join(self.board.dir, "story2")
        with open(path, "rb") as f:
            whole = f.read()
        with open(path, "ab") as f:
            f.write(("\r\n".join(addition("DAN", "122526", ["Half a sen"]))).encode("cp437"))
        with open(path + ".RBK", "wb") as f:
            f.write(b"ROLLBACK %d 0\r\nEND\r\n" % len(whole))
        self.export()
        text = parse(self.page("story-3.html")).get_text()
        self.assertIn("The end.", text)
        self.assertNotIn("Half a sen", text)
        self.assertNotIn("DAN", text)

    def test_a_board_without_a_story_list_is_one_clear_line(self):
        os.remove(os.path.join(self.board.dir, "STORIES.DAT"))
        result = subprocess.run([self.tool, "export", self.board.dir, self.out],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot read", result.stderr)
        self.assertIn("STORIES.DAT", result.stderr)


def browser_or_skip(test):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        test.skipTest("python3-selenium is not installed")
    binary = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not binary or not driver:
        test.skipTest("chromium and chromium-driver are not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--window-size=900,700"):
        options.add_argument(arg)
    browser = webdriver.Chrome(service=Service(driver), options=options)
    test.addCleanup(browser.quit)
    return browser


class ExportInBrowserTest(ExportFixture):
    def test_index_and_story_render_with_colours(self):
        browser = browser_or_skip(self)
        from selenium.webdriver.common.by import By
        self.export()
        browser.get("file://" + self.page("index.html"))
        links = browser.find_elements(By.CSS_SELECTOR, "tbody a")
        self.assertEqual([a.text for a in links], [HOSTILE_TITLE, "Red sky"])
        links[1].click()
        red = browser.find_element(By.XPATH, "//span[text()='red words']")
        self.assertEqual(red.value_of_css_property("color"), "rgba(255, 85, 85, 1)")
        blue = browser.find_element(By.XPATH, "//span[text()='white on blue']")
        self.assertEqual(blue.value_of_css_property("background-color"), "rgba(0, 0, 170, 1)")
        browser.get("file://" + self.page("story-1.html"))
        # Had the title or the text run as script, an alert would stand open here.
        self.assertEqual(browser.find_element(By.TAG_NAME, "h1").text, HOSTILE_TITLE)
        self.assertEqual(browser.execute_script("return document.images.length"), 0)


if __name__ == "__main__":
    unittest.main()
