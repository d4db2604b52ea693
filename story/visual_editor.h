// The full-screen editor over the message buffer, started from message entry.
void visual_editor();
