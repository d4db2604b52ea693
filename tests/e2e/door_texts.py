"""The door's own prompts and marks that several dialogues wait for."""

MENU_PROMPT = "What would you like to do?"
TITLE_PROMPT = "Title, (Enter)=abort?"
FULL_SCREEN = "Use Full Screen Editor, (Enter)=yes?"
COMMAND_PROMPT = "Message Entry Command?"
ADD_TO = "Number of story to add to (Enter)=none?"
# The line a saved addition begins with in a story text file.
SEPARATOR = b"(" + b"-" * 70 + b")"
