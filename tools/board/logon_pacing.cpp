/*
 * Turns failed logons into waiting times, with one record per address. note_failed_logon finds or
 * makes the record, counts the failure and works out the wait; make_room keeps the map within
 * kPacedAddresses, and failed_logons only reads. SharedLogonPacing puts both calls under one
 * mutex; the free functions take no lock.
 */
#include "tools/board/logon_pacing.h"

#include <algorithm>

namespace yarnloom_board {

namespace {

bool forgotten(const LogonPacing::Failures& f, std::int64_t now_ms) {
  return now_ms - f.last_ms >= kPacingMemoryMs;
}

void make_room(LogonPacing& pacing, std::int64_t now_ms) {
  std::erase_if(pacing.addresses,
                [&](const auto& entry) { return forgotten(entry.second, now_ms); });
  if (pacing.addresses.size() < kPacedAddresses) return;
  auto quietest = std::min_element(
      pacing.addresses.begin(), pacing.addresses.end(),
      [](const auto& a, const auto& b) { return a.second.last_ms < b.second.last_ms; });
  pacing.addresses.erase(quietest);
}

}  // namespace

std::int64_t note_failed_logon(LogonPacing& pacing, const std::string& address,
                               std::int64_t now_ms) {
  auto it = pacing.addresses.find(address);
  if (it == pacing.addresses.end()) {
    // Only a new address can grow the map, so only then is room made.
    if (pacing.addresses.size() >= kPacedAddresses) make_room(pacing, now_ms);
    it = pacing.addresses.emplace(address, LogonPacing::Failures{}).first;
  } else if (forgotten(it->second, now_ms)) {
    it->second.count = 0;
  }
  LogonPacing::Failures& f = it->second;
  f.count = std::min(f.count + 1, 1000);
  f.last_ms = now_ms;
  int paced = f.count - kFailuresBeforePacing;
  if (paced <= 0) return 0;
  std::int64_t wait = kFirstPaceMs;
  // The eighth failure has paced at 6: five doublings take 2000 to 64000, cut to 60000 below.
  for (int i = 1; i < paced && wait < kLongestPaceMs; ++i) wait *= 2;
  return std::min(wait, kLongestPaceMs);
}

int failed_logons(const LogonPacing& pacing, const std::string& address, std::int64_t now_ms) {
  auto it = pacing.addresses.find(address);
  if (it == pacing.addresses.end() || forgotten(it->second, now_ms)) return 0;
  return it->second.count;
}

std::int64_t SharedLogonPacing::note_failure(const std::string& address, std::int64_t now_ms,
                                             int& failures) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t wait_ms = note_failed_logon(pacing_, address, now_ms);
  // Read under the same lock, so no other thread's failure comes between.
  failures = failed_logons(pacing_, address, now_ms);
  return wait_ms;
}

}  // namespace yarnloom_board
