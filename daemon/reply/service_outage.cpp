#include "daemon/reply/service_outage.h"

#include <algorithm>
#include <cstdint>

namespace quelora {

std::optional<double> retry_after_seconds(const std::string& value) {
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = value.find_last_not_of(" \t");
  std::uint64_t seconds = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') return std::nullopt;  // the date form, or no value at all
    seconds = std::min<std::uint64_t>(seconds * 10 + static_cast<std::uint64_t>(c - '0'), 1'000'000'000);
  }
  return static_cast<double>(seconds);
}

bool ServiceOutage::request_failed(double now, std::optional<double> retry_after) {
  const bool started = !ongoing_;
  if (started) next_pause_ = kFirstRetrySeconds;
  ongoing_ = true;
  const double asked = std::min(retry_after.value_or(0.0), kLongestRetryAfterSeconds);
  retry_at_ = now + std::max(next_pause_, asked);
  next_pause_ = std::min(next_pause_ * 2.0, kLongestRetrySeconds);
  return started;
}

bool ServiceOutage::request_impossible() {
  const bool started = !ongoing_;
  if (started) next_pause_ = kFirstRetrySeconds;
  ongoing_ = true;
  retry_at_ = 0.0;
  return started;
}

bool ServiceOutage::reply_came_through() {
  const bool ended = ongoing_;
  ongoing_ = false;
  retry_at_ = 0.0;
  next_pause_ = kFirstRetrySeconds;
  explained_.clear();
  fallback_given_.clear();
  return ended;
}

const std::string* ServiceOutage::owed(const std::string& contact) const {
  const auto it = owed_.find(contact);
  return it == owed_.end() ? nullptr : &it->second;
}

}  // namespace quelora
