// The chat service's outage as the daemon lives through it: it starts at the first failed
// request and ends at the first answer that comes through. Meanwhile requests wait out a
// growing pause (or the one the service asks for), each contact gets the fallback reply at
// most once, and the newest text of each contact is owed a real reply for when it is back.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/service_failure.h"

namespace quelora {

// The pause after an outage's first failure; it doubles with every failure after it.
inline constexpr double kFirstRetrySeconds = 30.0;
inline constexpr double kLongestRetrySeconds = 10.0 * 60.0;
// A longer Retry-After is taken as this: a service that names a day does not silence the
// daemon for a day.
inline constexpr double kLongestRetryAfterSeconds = 60.0 * 60.0;

// The wait a Retry-After value asks for: its seconds, or the time from `wall_now` (system
// clock, epoch seconds) to its date; nullopt for a value that is neither.
std::optional<double> retry_after_seconds(const std::string& value, double wall_now);

class ServiceOutage {
 public:
  bool ongoing() const { return ongoing_; }
  // True outside an outage, and during one once the pause after its last failure is over.
  // `now` is monotonic time, as for every other call here.
  bool request_due(double now) const { return !ongoing_ || now >= retry_at_; }
  // A request that brought no reply: the pause until the next one grows, or is what the
  // service asked for when that is longer. True when this failure started the outage.
  bool request_failed(double now, std::optional<double> retry_after);
  // No request could be made (no key): the outage starts, with no pause, since the owner
  // may enter a key at any moment. True when this started the outage.
  bool request_impossible();
  // A reply came through. True when this ended an outage.
  bool reply_came_through();

  // True the first time the failure is met in this outage: it is explained once.
  bool first_time(ServiceFailure failure) { return explained_.insert(failure).second; }
  // True the first time per outage: the contact may get the fallback reply now.
  bool take_fallback(const std::string& contact) { return ongoing_ && fallback_given_.insert(contact).second; }
  bool fallback_given(const std::string& contact) const { return fallback_given_.contains(contact); }

  // The contact's newest text that got no real reply; kept across the outage's end, until it
  // is answered or given up.
  void owe(const std::string& contact, const std::string& text) { owed_[contact] = text; }
  const std::string* owed(const std::string& contact) const;
  void settle(const std::string& contact) { owed_.erase(contact); }

 private:
  bool ongoing_ = false;
  double retry_at_ = 0.0;
  double next_pause_ = kFirstRetrySeconds;
  std::set<ServiceFailure> explained_;
  std::set<std::string> fallback_given_;
  std::map<std::string, std::string> owed_;
};

}  // namespace quelora
