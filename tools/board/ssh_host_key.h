// The board's SSH host key: DIR/ssh_host_ed25519_key, made on first use and readable by the
// board's account alone, so that callers can check they reach this board and no other.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace yarnloom_board {

inline constexpr const char* kSshHostKeyName = "ssh_host_ed25519_key";

struct SshHostKey {
  std::filesystem::path path;
  std::string fingerprint;  // "SHA256:...", as OpenSSH shows it
  bool made = false;        // made just now
  bool shared = false;      // other accounts may read it (the sysop loosened its mode)
};

// Loads the key, or makes it when there is none. Nothing, with the reason in error, when it
// cannot be read or made.
std::optional<SshHostKey> load_or_make_ssh_host_key(const std::filesystem::path& dir,
                                                    std::string& error);

}  // namespace yarnloom_board
