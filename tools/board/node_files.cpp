/*
 * Prepares the directory a node's door runs from. write_node_files checks the path length, reads
 * the board's PCBOARD.DAT, and writes a copy adjusted by node_pcboard_dat next to the caller's
 * PCBOARD.SYS. It stops at the first failure and returns its message.
 */
#include "tools/board/node_files.h"

#include <optional>
#include <vector>

#include "tools/board/board_files.h"

namespace yarnloom_board {

namespace {

constexpr std::size_t kPcboardDatLines = 119;

// Accepts LF and CR LF endings alike. A final newline adds no empty line: "a\r\nb\n" gives "a" and
// "b", while a blank line in the middle is kept.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::filesystem::path node_directory(const std::filesystem::path& board, int node) {
  return board_path(board, "NODE" + std::to_string(node));
}

std::string node_pcboard_dat(std::string_view board_dat, int node, std::string_view board_name) {
  std::vector<std::string> lines = lines_of(board_dat);
  // Only grows the list, so lines beyond 119 survive; it also makes the fixed indexes below valid
  // for a short or empty file.
  if (lines.size() < kPcboardDatLines) lines.resize(kPcboardDatLines);
  lines[90 - 1] = "-1";
  lines[91 - 1] = std::to_string(node);
  if (!board_name.empty()) lines[94 - 1] = std::string(board_name);
  return crlf_lines(lines);
}

std::string write_node_files(const std::filesystem::path& board, int node,
                             const PcboardSysBlock& sys, std::string_view board_name) {
  std::filesystem::path dir = node_directory(board, node);
  if (dir.string().size() > kLongestSystemDirectory) {
    return dir.string() + " is longer than " + std::to_string(kLongestSystemDirectory) +
           " characters, too long for the names the door builds in it: use a shorter board "
           "directory";
  }
  // Read before the directory is made, so an unreadable board file leaves no new node directory
  // behind.
  std::optional<std::string> board_dat = read_bytes(board_path(board, kPcboardDatName));
  if (!board_dat) return cannot_read_message(board_path(board, kPcboardDatName));
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return "cannot make " + dir.string() + ": " + error.message();
  if (!write_bytes(dir / kPcboardDatName, node_pcboard_dat(*board_dat, node, board_name))) {
    return "cannot write " + (dir / kPcboardDatName).string();
  }
  // A view of the block's own bytes, with the size given because the block may hold zeros; nothing
  // is copied.
  std::string_view sys_bytes(reinterpret_cast<const char*>(&sys), sizeof sys);
  if (!write_bytes(dir / kPcboardSysName, sys_bytes)) {
    return "cannot write " + (dir / kPcboardSysName).string();
  }
  return "";
}

}  // namespace yarnloom_board
