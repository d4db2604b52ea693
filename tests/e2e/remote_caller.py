"""A caller on a socket, as a telnet client would be: the board's and the door's bytes decoded
as CP437 (telnet commands and colour sequences taken out, never answered) and kept as text to
wait on."""

import re
import socket
import subprocess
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


class Server:
    """yarnloom-board serve on a free port of 127.0.0.1."""

    def __init__(self, tool, board_dir, nodes, env, *options):
        self.process = subprocess.Popen(
            [tool, "serve", board_dir, "--port", "0", "--nodes", str(nodes), *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"port (\d+)", line)
        if not found:
            self.process.kill()
            raise AssertionError("serve did not start: %r %s" % (line, self.process.stderr.read()))
        self.port = int(found.group(1))

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode
