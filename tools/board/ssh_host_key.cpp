/*
 * Gives the board its SSH host key, making an Ed25519 one when there is none, and the SHA-256
 * fingerprint of its public part. load_or_make_ssh_host_key calls make_key only when the file is
 * missing, and reads the key from the file in either case. So a board that came second in making
 * the key uses the one that stayed.
 */
#include "tools/board/ssh_host_key.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace yarnloom_board {

namespace {

// ssh_key is itself a pointer to ssh_key_struct, so the unique_ptr holds it directly and early
// returns free it.
struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

// Written beside the key with mode 0600 from the start, then linked into place: a key is whole
// or not there, and of two boards starting at once the first key made stays.
bool make_key(const std::filesystem::path& path, std::string& error) {
  ssh_key made = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &made) != SSH_OK) {
    error = "the key could not be made";
    return false;
  }
  Key key(made);
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &text) != SSH_OK) {
    error = "the key could not be written out";
    return false;
  }
  std::string bytes(text);
  ssh_string_free_char(text);
  std::string temp = path.string() + ".new" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The umask may have taken bits from the mode given to open; this sets exactly 0600.
  bool written = fchmod(fd, 0600) == 0;
  // A write may take only part: if 300 of 400 bytes go, the next turn writes the last 100. Zero or
  // an error ends the loop as a failure.
  for (std::size_t at = 0; written && at < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  written = written && fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  // Where rename would replace a key already there, link fails with EEXIST, which is accepted
  // below.
  int linked = written ? link(temp.c_str(), path.c_str()) : -1;
  // Saved before unlink, which may change errno.
  int link_error = errno;
  unlink(temp.c_str());
  if (!written) {
    error = "the key could not be written";
    return false;
  }
  if (linked != 0 && link_error != EEXIST) {
    error = std::strerror(link_error);
    return false;
  }
  return true;
}

}  // namespace

std::optional<SshHostKey> load_or_make_ssh_host_key(const std::filesystem::path& dir,
                                                    std::string& error) {
  SshHostKey host;
  host.path = dir / kSshHostKeyName;
  struct stat st {};
  if (stat(host.path.c_str(), &st) != 0) {
    if (errno != ENOENT || !make_key(host.path, error)) {
      // Still empty when stat failed for a reason other than a missing file; errno then holds that
      // reason.
      if (error.empty()) error = std::strerror(errno);
      error = "cannot make the SSH host key " + host.path.string() + ": " + error;
      return std::nullopt;
    }
    host.made = true;
    stat(host.path.c_str(), &st);
  }
  // Any permission for group or others counts: 0640 leaves 040, so shared, while 0600 leaves 0.
  host.shared = (st.st_mode & 077) != 0;
  ssh_key loaded = nullptr;
  if (ssh_pki_import_privkey_file(host.path.c_str(), nullptr, nullptr, nullptr, &loaded) !=
      SSH_OK) {
    error = "cannot read the SSH host key " + host.path.string() +
            ": not a key without a passphrase (move it away and a new one is made)";
    return std::nullopt;
  }
  Key key(loaded);
  ssh_key public_key = nullptr;
  unsigned char* hash = nullptr;
  std::size_t hash_length = 0;
  if (ssh_pki_export_privkey_to_pubkey(key.get(), &public_key) != SSH_OK) {
    error = "cannot read the SSH host key " + host.path.string();
    return std::nullopt;
  }
  Key public_part(public_key);
  if (ssh_get_publickey_hash(public_part.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_length) !=
      0) {
    error = "cannot take the fingerprint of " + host.path.string();
    return std::nullopt;
  }
  char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hash_length);
  ssh_clean_pubkey_hash(&hash);
  if (fingerprint != nullptr) host.fingerprint = fingerprint;
  ssh_string_free_char(fingerprint);
  return host;
}

}  // namespace yarnloom_board
