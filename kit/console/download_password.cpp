/*
 * Decides whether a caller may have a file by looking it up in the board's security list. The path
 * is split into directory and name, records are read in list order, and the first that covers the
 * file settles its level and password; a file no record covers is allowed. The list reader keeps
 * one open file as shared state, so fields must be read in record order between openfile and
 * closefile. Messages take their file name from macro slot 3.
 */
#include "kit/console/download_password.h"

#include "kit/board/call_info.h"
#include "kit/board/call_state.h"
#include "kit/board/pcboard_readbas.h"
#include "kit/console/input.h"
#include "kit/console/macros.h"
#include "kit/console/output.h"
#include "kit/console/paging.h"
#include "kit/files/fatal_error.h"
#include "kit/util/paths.h"
#include "kit/util/strings.h"
#include "kit/util/wildcard.h"

namespace lintel {

namespace {

constexpr std::string_view kTooLowLevel = "Insufficient Download Security for ($3$)";
constexpr std::string_view kAskPassword = "$YELLOW$Enter password for ($3$) access: ";
constexpr std::string_view kWrongPassword = "Incorrect Password for ($3$)";
// Equal to the capacity of a record's password, so the longest one can still be typed.
constexpr std::uint16_t kPasswordMax = 20;

// One record of the list: which files it covers and what it asks of the caller.
struct SecurityRecord {
  Text<65> directory;  // empty: every directory
  Text<13> pattern;    // empty: every file
  std::int16_t level = 0;
  Text<20> password;  // empty, "FREE" or "NOTIME": none
};

// The file's directory (without a final "\") and name, as the list compares them.
struct FileParts {
  Text<65> directory;
  Text<13> name;
};

FileParts split_path(std::string_view path) {
  Text<65> full(path);
  dos_separators(full);
  upper_case(full);
  std::size_t name_start = 0;
  std::size_t directory_end = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (full[i] == '\\') name_start = directory_end = i + 1;
    if (full[i] == ':') name_start = directory_end = i + 1;
  }
  FileParts parts;
  parts.directory = full.view().substr(0, directory_end);
  // List directories lose their final backslash too, so c:/gen/map.txt gives C:\GEN and matches an
  // entry written C:\GEN\.
  if (parts.directory.last() == '\\') parts.directory.pop_back();
  parts.name = full.view().substr(name_start);
  return parts;
}

bool is_end_of_file(const Text<255>& field) {
  return field.size() == 1 && field.first() == kCtrlZ;
}

template <std::size_t N>
Text<N> text_field() {
  Text<N> field = read_field(N);
  trim_trailing(field);
  return field;
}

// The next record; false at the end of the list.
bool read_security_record(SecurityRecord& record) {
  if (readbas_end_of_file()) return false;
  Text<255> directory = read_path_field();
  if (is_end_of_file(directory)) return false;
  // Blanks go first, since one after the final backslash would hide it from the test below.
  trim_trailing(directory);
  dos_separators(directory);
  if (directory.last() == '\\') directory.pop_back();
  record.directory = directory;
  record.pattern = text_field<13>();
  record.level = read_number_field();
  record.password = text_field<20>();
  // An end-of-file mark straight after the level's comma is not a password; kept, it would be
  // demanded of the caller.
  if (is_end_of_file(record.password)) record.password.clear();
  return true;
}

bool covers(const SecurityRecord& record, const FileParts& file) {
  // The directory must match as a whole; its subdirectories are not covered.
  if (!record.directory.empty() && !(record.directory == file.directory)) return false;
  return record.pattern.empty() || wildcard_match(record.pattern, file.name);
}

bool needs_password(const SecurityRecord& record) {
  // Works on a copy, so the record keeps its password as written.
  Text<20> password = record.password;
  upper_case(password);
  return !password.empty() && !(password == "FREE") && !(password == "NOTIME");
}

void refuse(std::string_view message, const Text<13>& shown) {
  // Must be set before the message is shown, because $3$ is replaced at that moment.
  macro_slots.slot3 = shown;
  show_and_log(message, true);
  pause_after_output();
}

// Asks for the record's password; the typed answer is neither shown nor logged.
bool password_given(const SecurityRecord& record, const Text<13>& shown) {
  macro_slots.slot3 = shown;
  display(kAskPassword);
  Text<255> answer;
  input_line(answer, kPasswordMax, false, false);
  newline();
  // Refuses without a message, whether the caller gave up or the call ended.
  if (answer.empty() || call_state.call_ended) return false;
  upper_case(answer);
  if (answer == record.password) return true;
  refuse(kWrongPassword, shown);
  return false;
}

}  // namespace

bool check_file_access(std::string_view path, std::string_view list_name) {
  FileParts file = split_path(path);
  if (!openfile(Text<65>(list_name))) cant_open_error(kCantOpenFileSecurity);
  SecurityRecord record;
  bool decided = false;
  while (!decided && read_security_record(record)) decided = covers(record, file);
  // The list is closed before the caller is asked anything.
  closefile();
  if (!decided) return true;

  // Names the pattern when it says more than the file does: *.TXT is shown as such, while *.* or
  // an empty pattern shows MAP.TXT.
  Text<13> shown = file.name;
  if (!record.pattern.empty() && !(record.pattern == "*.*")) shown = record.pattern;
  // Checked before the password, so a caller below the level is not asked for one; an equal level
  // passes.
  if (call_info.effective_security < record.level) {
    refuse(kTooLowLevel, shown);
    return false;
  }
  if (needs_password(record)) return password_given(record, shown);
  return true;
}

}  // namespace lintel
