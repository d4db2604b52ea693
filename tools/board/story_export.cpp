#include "tools/board/story_export.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "story/story_record.h"
#include "tools/board/board_files.h"
#include "tools/board/story_html.h"

namespace yarnloom_board {

using namespace yarnloom;

namespace {

constexpr std::size_t kMostStories = 255;
constexpr char kEndOfFile = 0x1A;
const std::string kSeparator = "(" + std::string(70, '-') + ")";
constexpr std::string_view kAdditionHead = "Additions made by: ";

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A name from the board's files as the door resolves it: DOS names through the drive settings,
// relative names from the door directory.
std::optional<std::filesystem::path> door_file(const std::filesystem::path& door_dir,
                                               std::string_view name) {
  bool drive = name.size() >= 2 && name[1] == ':';
  bool rooted = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::string dos =
      drive || rooted ? std::string(name) : door_dir.string() + "/" + std::string(name);
  std::string host = platform_dos_host_path(dos);
  if (host.empty()) return std::nullopt;
  return std::filesystem::path(host);
}

std::string page_head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
         title + "</title>\n<style>\n" +
         "body{background:#000;color:#aaa;font-family:monospace;margin:1em auto;max-width:84ch}"
         "a{color:#5ff}h1,h2{font-size:1em;font-weight:normal}h1{color:#ff5}h2{color:#5f5}"
         "table{border-collapse:collapse}td,th{padding:0 1ch;text-align:left;vertical-align:top}"
         "th{color:#5f5}pre{margin:0 0 1em 0;white-space:pre-wrap}" +
         std::string(colour_style_sheet()) + "\n</style>\n</head>\n<body>\n";
}

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

std::string story_page_name(unsigned number) {
  return "story-" + std::to_string(number) + ".html";
}

std::string caller_html(std::string_view cp437) {
  CallerTextHtml html;
  return html.line(cp437);
}

std::string index_page(const std::vector<std::pair<unsigned, StoryRecord>>& stories) {
  std::string page = page_head("Stories");
  page += "<h1>Stories</h1>\n";
  if (stories.empty()) {
    page += "<p>No active stories.</p>\n";
  } else {
    page +=
        "<table>\n<thead><tr><th>#</th><th>Title</th><th>Author</th><th>Last update</th>"
        "<th>Last addition by</th></tr></thead>\n<tbody>\n";
    for (const auto& [number, record] : stories) {
      page += "<tr><td>" + std::to_string(number) + "</td><td><a href=\"" +
              story_page_name(number) + "\">" + caller_html(record.title.view()) + "</a></td><td>" +
              caller_html(record.author.view()) + "</td><td>" +
              caller_html(record.last_update.view()) + "</td><td>" +
              caller_html(record.last_addition_by.view()) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
  }
  page += kPageEnd;
  return page;
}

std::string story_page(const StoryRecord& record, const std::vector<StoryAddition>& additions) {
  std::string page = page_head(caller_text_plain(record.title.view()));
  page += "<p><a href=\"index.html\">All stories</a></p>\n";
  page += "<h1>" + caller_html(record.title.view()) + "</h1>\n";
  page += "<p class=\"byline\">Begun by " + caller_html(record.author.view()) + " on " +
          caller_html(record.start_date.view()) + "; last addition by " +
          caller_html(record.last_addition_by.view()) + " on " +
          caller_html(record.last_update.view()) + "</p>\n";
  for (const StoryAddition& addition : additions) {
    page += "<section class=\"addition\">\n";
    if (!addition.heading.empty()) page += "<h2>" + caller_html(addition.heading) + "</h2>\n";
    // One colour runs on from line to line within an addition, as on the caller's screen.
    CallerTextHtml html;
    page += "<pre>";
    for (const std::string& line : addition.lines) page += html.line(line) + "\n";
    page += "</pre>\n</section>\n";
  }
  page += kPageEnd;
  return page;
}

enum class PageWrite { kUnchanged, kWritten, kFailed };

PageWrite write_page(const std::filesystem::path& path, const std::string& bytes) {
  std::optional<std::string> old = read_bytes(path);
  if (old && *old == bytes) return PageWrite::kUnchanged;
  return write_bytes(path, bytes) ? PageWrite::kWritten : PageWrite::kFailed;
}

// The number N of a page named story-N.html, or 0.
unsigned page_number(const std::string& name) {
  constexpr std::string_view kHead = "story-";
  constexpr std::string_view kTail = ".html";
  if (name.size() <= kHead.size() + kTail.size() || name.rfind(kHead, 0) != 0 ||
      name.substr(name.size() - kTail.size()) != kTail)
    return 0;
  std::string digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits[0] == '0')
    return 0;
  return static_cast<unsigned>(std::stoul(digits));
}

}  // namespace

std::vector<StoryAddition> additions_of(std::string_view text) {
  text = text.substr(0, text.find(kEndOfFile));
  std::vector<std::string> lines = lines_of(text);
  std::vector<StoryAddition> additions;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool begins =
        lines[i] == kSeparator && i + 1 < lines.size() && lines[i + 1].rfind(kAdditionHead, 0) == 0;
    if (begins) {
      additions.push_back({lines[i + 1], {}});
      ++i;
      // The empty line under the heading belongs to the layout, not the text.
      if (i + 1 < lines.size() && lines[i + 1].empty()) ++i;
      continue;
    }
    if (additions.empty()) additions.push_back({});
    additions.back().lines.push_back(lines[i]);
  }
  // Each addition ends with an empty line of the layout.
  for (StoryAddition& addition : additions) {
    if (!addition.heading.empty() && !addition.lines.empty() && addition.lines.back().empty())
      addition.lines.pop_back();
  }
  return additions;
}

std::string text_before_append(std::string_view text, std::string_view note) {
  // "ROLLBACK <position> <count>" CR LF, the count old bytes, "END" CR LF.
  constexpr std::string_view kHead = "ROLLBACK ";
  constexpr std::string_view kEnd = "END\r\n";
  if (note.substr(0, kHead.size()) != kHead) return std::string(text);
  std::string_view rest = note.substr(kHead.size());
  auto take_number = [&rest](char end, std::size_t& value) {
    std::size_t at = rest.find(end);
    if (at == 0 || at == std::string_view::npos || at > 10) return false;
    std::string_view digits = rest.substr(0, at);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    value = std::stoul(std::string(digits));
    rest.remove_prefix(at + 1);
    return true;
  };
  std::size_t position = 0;
  std::size_t count = 0;
  if (!take_number(' ', position) || !take_number('\r', count)) return std::string(text);
  if (rest.empty() || rest[0] != '\n') return std::string(text);
  rest.remove_prefix(1);
  if (rest.size() != count + kEnd.size() || rest.substr(count) != kEnd || position > text.size())
    return std::string(text);
  return std::string(text.substr(0, position)) + std::string(rest.substr(0, count));
}

int export_stories(const std::filesystem::path& door_dir, const std::filesystem::path& out) {
  std::filesystem::path config = board_path(door_dir, kDoorConfigName);
  std::optional<std::string> config_bytes = read_bytes(config);
  if (!config_bytes) return report_unreadable(config);
  std::vector<std::string> config_lines = lines_of(*config_bytes);
  std::string list_name = config_lines.size() >= 2 ? config_lines[1] : "";
  std::optional<std::filesystem::path> list_path = door_file(door_dir, list_name);
  if (list_name.empty() || !list_path) {
    std::fprintf(stderr, "%s line 2: no story list the door could open\n", config.c_str());
    return 1;
  }
  std::optional<std::string> list = read_bytes(*list_path);
  if (!list) return report_unreadable(*list_path);

  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (error || !std::filesystem::is_directory(out)) {
    std::fprintf(stderr, "cannot make the directory %s: %s\n", out.c_str(),
                 error ? error.message().c_str() : "not a directory");
    return 1;
  }

  std::vector<std::pair<unsigned, StoryRecord>> stories;
  std::size_t slots = std::min(list->size() / kStoryRecordSize, kMostStories);
  for (std::size_t i = 0; i < slots; ++i) {
    StoryRecord record;
    std::memcpy(&record, list->data() + i * kStoryRecordSize, kStoryRecordSize);
    cut_story_fields(record);
    if (story_is_active(record)) stories.emplace_back(static_cast<unsigned>(i + 1), record);
  }

  int written = 0;
  int unchanged = 0;
  bool failed = false;
  auto count = [&](const std::filesystem::path& path, PageWrite result) {
    if (result == PageWrite::kWritten) ++written;
    if (result == PageWrite::kUnchanged) ++unchanged;
    if (result == PageWrite::kFailed) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      failed = true;
    }
  };

  std::set<unsigned> pages;
  for (const auto& [number, record] : stories) {
    std::string text;
    std::string_view name = record.display_file_name.view();
    if (std::optional<std::filesystem::path> path = door_file(door_dir, name)) {
      // A story whose text is missing is shown with no additions, as the door shows it.
      text = read_bytes(*path).value_or("");
      std::string note_name = std::string(name) + ".RBK";
      if (std::optional<std::filesystem::path> note = door_file(door_dir, note_name)) {
        if (std::optional<std::string> note_bytes = read_bytes(*note))
          text = text_before_append(text, *note_bytes);
      }
    }
    std::filesystem::path page = out / story_page_name(number);
    count(page, write_page(page, story_page(record, additions_of(text))));
    pages.insert(number);
  }
  std::filesystem::path index = out / "index.html";
  count(index, write_page(index, index_page(stories)));

  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out, error)) {
    unsigned number = page_number(entry.path().filename().string());
    if (number == 0 || pages.count(number) != 0 || !entry.is_regular_file()) continue;
    std::error_code gone;
    if (std::filesystem::remove(entry.path(), gone)) ++removed;
  }

  std::printf("%zu stories: %d pages written, %d unchanged, %d removed\n", stories.size(), written,
              unchanged, removed);
  return failed ? 1 : 0;
}

}  // namespace yarnloom_board
