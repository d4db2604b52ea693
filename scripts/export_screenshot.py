#!/usr/bin/python3
"""Remakes docs/export-story.png, the README's picture: the sample board's colour story as
`yarnloom-board export` writes it, in headless Chromium (chromium, chromium-driver and
python3-selenium from Debian). Usage: scripts/export_screenshot.py BOARD_TOOL"""

import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

tool = sys.argv[1]
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "export-story.png")
with tempfile.TemporaryDirectory() as scratch:
    board, pages = os.path.join(scratch, "board"), os.path.join(scratch, "pages")
    subprocess.run([tool, "init", board], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([tool, "export", board, pages], check=True, stdout=subprocess.DEVNULL)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--window-size=720,400",
                "--hide-scrollbars"):
        options.add_argument(arg)
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        browser.get("file://" + os.path.join(pages, "story-3.html"))
        browser.save_screenshot(out)
    finally:
        browser.quit()
print(os.path.normpath(out))
