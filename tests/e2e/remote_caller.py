"""A caller on a socket, as a telnet client would be: the board's and the door's bytes decoded
as CP437 (telnet commands and colour sequences taken out, never answered) and kept as text to
wait on."""

import os
import re
import socket
import subprocess
import tempfile
import time

ANSI_SEQUENCE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")
TELNET_COMMAND = re.compile(rb"\xff(?:[\xfb-\xfe].|\xfa.*?\xff\xf0|[^\xff])", re.S)


class RemoteCaller:

    def __init__(self, port=None, sock=None):
        self.sock = sock or socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.settimeout(0.1)
        self.raw = b""
        self.text = ""
        self.mark = 0  # where the next wait starts looking
        self.closed = False

    def pump(self):
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return
        self.raw += data
        wire = TELNET_COMMAND.sub(b"", self.raw.replace(b"\xff\xff", b"\x00"))
        # Colours are not checked here: the text is what a caller reads.
        self.text = ANSI_SEQUENCE.sub("", wire.decode("cp437"))

    def wait_for(self, wanted, timeout=20.0):
        """Waits until wanted arrives after the mark; moves the mark past it."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.text.find(wanted, self.mark)
            if at >= 0:
                self.mark = at + len(wanted)
                return
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("%r never came; the last text:\n%s"
                                     % (wanted, self.text[-600:]))
            self.pump()

    def wait_closed(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while not self.closed:
            if time.monotonic() > deadline:
                raise AssertionError("the line stayed open; the last text:\n%s" % self.text[-400:])
            self.pump()

    def send(self, text):
        self.sock.sendall(text.encode("cp437"))

    def close(self):
        self.sock.close()


def wait_until(condition, what, timeout=20.0):
    """Polls condition; what is the text (or a function giving it) of the failure."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("never came: " + (what() if callable(what) else what))
        time.sleep(0.05)


class Server:
    """yarnloom-board serve on free ports of 127.0.0.1. Its output (stdout and stderr) goes to
    a file, never to a pipe: a pipe nobody read would stall serve once it filled. `ready` is
    the text of the last line serve prints before it takes callers."""

    def __init__(self, tool, board_dir, nodes, env, *options, ready="port "):
        self.log_file = tempfile.NamedTemporaryFile(prefix="serve-log-", delete=False)
        nodes_option = ["--nodes", str(nodes)] if nodes is not None else []
        self.process = subprocess.Popen(
            [tool, "serve", board_dir, "--port", "0", *nodes_option, *options],
            stdout=self.log_file, stderr=subprocess.STDOUT, env=env)
        wait_until(lambda: ready in self.log() or self.process.poll() is not None,
                   lambda: "serve's first lines: " + self.log())
        found = re.search(r"port (\d+)", self.log())
        if not found or ready not in self.log():
            self.close()
            raise AssertionError("serve did not start: " + self.log())
        self.port = int(found.group(1))

    def log(self):
        with open(self.log_file.name, encoding="latin-1") as f:
            return f.read()

    def wait_for_log(self, wanted, timeout=20.0):
        wait_until(lambda: wanted in self.log(),
                   lambda: "%r in the log:\n%s" % (wanted, self.log()), timeout)

    def rss_kb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not self.log_file.closed:
            self.log_file.close()
            os.unlink(self.log_file.name)
        return self.process.returncode
