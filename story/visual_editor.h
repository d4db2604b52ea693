// The full-screen editor of message entry: the message buffer in a 16-row window on an
// ANSI screen, with insert and overtype, word wrap and a WordStar-style key map.
#pragma once

namespace yarnloom {

// Edits the message buffer from its line_count on; returns when the caller leaves with Esc
// or Ctrl-U, or the call ends. line_count is recounted on the way out.
void visual_editor();

// Insert mode on, as at program start (insert mode otherwise lasts for the whole run).
void reset_visual_editor_state();

}  // namespace yarnloom
