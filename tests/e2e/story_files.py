"""Writes story list data files and story text files for end-to-end tests.

A story list data file is a row of 158-byte records, story n at offset (n - 1) * 158. Every text
field is one length byte and its characters (CP437), the bytes behind them zero:

    offset  size  field
      0      36   display file name (35)
     36      51   title (50)
     87      26   author (25)
    113       9   last update, MM-DD-YY (8)
    122      26   last addition by (25)
    148       1   active: 0 = free slot, anything else = in use
    149       9   start date, MM-DD-YY (8)
"""

import os

RECORD_SIZE = 158

_FIELDS = [  # (name, offset, characters)
    ("display_file_name", 0, 35),
    ("title", 36, 50),
    ("author", 87, 25),
    ("last_update", 113, 8),
    ("last_addition_by", 122, 25),
    ("start_date", 149, 8),
]
_ACTIVE_OFFSET = 148


def story_record(title="", display_file_name="", author="", last_update="", last_addition_by="",
                 start_date="", active=1, lengths=None):
    """One record as bytes. Texts longer than their field are cut, as the door would; lengths
    maps a field name to a length byte to store instead of the true one (a damaged record)."""
    values = dict(display_file_name=display_file_name, title=title, author=author,
                  last_update=last_update, last_addition_by=last_addition_by,
                  start_date=start_date)
    record = bytearray(RECORD_SIZE)
    for name, offset, width in _FIELDS:
        text = values[name].encode("cp437")[:width]
        record[offset] = len(text) if not lengths or name not in lengths else lengths[name]
        record[offset + 1:offset + 1 + len(text)] = text
    record[_ACTIVE_OFFSET] = active
    return bytes(record)


def inactive_record():
    return story_record(title="Deleted long ago", active=0)


def write_story_list(path, records, tail=b""):
    """records: the bytes of story 1, 2, ... in order; tail: bytes after the last whole record."""
    with open(path, "wb") as f:
        for record in records:
            f.write(record)
        f.write(tail)


def write_stories(board_dir, stories, file_name="STORIES.DAT"):
    """stories: {number: record bytes}; every other slot up to the highest number is inactive."""
    last = max(stories) if stories else 0
    records = [stories.get(n, inactive_record()) for n in range(1, last + 1)]
    write_story_list(os.path.join(board_dir, file_name), records)


def write_story_text(board_dir, name, lines):
    """A story text file of CR LF lines (str lines are CP437, bytes lines are taken as they are)."""
    with open(os.path.join(board_dir, name), "wb") as f:
        for line in lines:
            f.write((line.encode("cp437") if isinstance(line, str) else line) + b"\r\n")
