"""A telnet client that refuses every option the far end offers or asks for (telnetlib's own
answer: DONT to every WILL, WONT to every DO), relaying its terminal to the socket byte for
byte. Run in a pty: python3 refusing_telnet.py HOST PORT."""

import os
import select
import sys
import termios
import tty
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import telnetlib


def main(host, port):
    connection = telnetlib.Telnet(host, int(port), timeout=10)
    keyboard = sys.stdin.fileno()
    saved = termios.tcgetattr(keyboard)
    tty.setraw(keyboard)
    try:
        while True:
            ready, _, _ = select.select([connection.sock, keyboard], [], [])
            if connection.sock in ready:
                try:
                    data = connection.read_very_eager()
                except EOFError:
                    print("\r\nConnection closed.\r", flush=True)
                    return 0
                os.write(1, data)
            if keyboard in ready:
                keys = os.read(keyboard, 4096)
                if not keys:
                    return 0
                connection.write(keys)  # doubles any 255 byte, as telnet must
    finally:
        termios.tcsetattr(keyboard, termios.TCSADRAIN, saved)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
