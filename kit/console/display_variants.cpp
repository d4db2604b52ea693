#include "kit/console/display_variants.h"

#include "kit/board/call_info.h"
#include "kit/console/output.h"
#include "kit/files/dos_file_layer.h"
#include "kit/util/numbers.h"
#include "kit/util/strings.h"

namespace lintel {

namespace {

constexpr std::size_t kBaseNameMax = 8;
constexpr std::size_t kExtensionMax = 4;  // the dot and three characters

// A DOS name in its three parts; each name tried is rebuilt from them, so a suffix added
// after a three-letter extension is cut away again.
struct NameParts {
  Text<65> directory;  // up to and including the last "\" or ":"
  Text<8> base;
  Text<4> extension;  // from the dot on
};

bool is_directory_end(std::uint8_t c) {
  // The platform takes "/" between host directories as DOS takes "\".
  return c == '\\' || c == ':' || c == '/';
}

NameParts split_name(const Text<255>& full) {
  std::size_t directory_end = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (is_directory_end(full[i])) directory_end = i + 1;
  }
  std::string_view rest = full.view().substr(directory_end);
  std::size_t dot = rest.find('.');
  NameParts parts;
  parts.directory = full.view().substr(0, directory_end);
  parts.base = rest.substr(0, std::min(dot, kBaseNameMax));
  if (dot != std::string_view::npos) parts.extension = rest.substr(dot, kExtensionMax);
  return parts;
}

Text<65> joined(const NameParts& parts, std::string_view base) {
  Text<65> name = parts.directory;
  name += base;
  name += parts.extension;
  return name;
}

// The caller's security level as the first three characters of a file name: 5 gives "005".
Text<3> level_prefix() {
  Text<8> level = int_text(call_info.effective_security);
  while (level.size() < 3) level.insert(0, "0");
  return level;
}

}  // namespace

DisplayVariants display_variants(std::string_view name) {
  Text<4> language = call_info.language;
  trim_trailing(language);

  Text<5> suffixes[4];
  std::size_t suffix_count = 0;
  if (output_state.graphics) {
    suffixes[suffix_count++] = "G" + language;
    if (!language.empty()) suffixes[suffix_count++] = "G";
  }
  if (!language.empty()) suffixes[suffix_count++] = language;
  suffixes[suffix_count++] = "";

  Text<3> level = level_prefix();
  DisplayVariants variants;
  for (std::size_t s = 0; s < suffix_count; ++s) {
    Text<255> full(name);
    full += suffixes[s];
    NameParts parts = split_name(full);
    std::size_t k = suffixes[s].first() == 'G' ? 4 : 3;
    // A digit, a blank or a sign as the third character rules the security variant out.
    if (parts.base.size() > k && parts.base.at(3) > '9') {
      Text<8> secured = level;
      secured += parts.base.view().substr(3);
      variants.names[variants.count++] = joined(parts, secured);
    }
    variants.names[variants.count++] = joined(parts, parts.base);
  }
  return variants;
}

Text<65> choose_display_file(std::string_view name) {
  DisplayVariants variants = display_variants(name);
  for (std::size_t i = 0; i < variants.count; ++i) {
    if (dos_exists(variants.names[i])) return variants.names[i];
  }
  return {};
}

}  // namespace lintel
