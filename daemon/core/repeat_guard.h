// Lines about a state that lasts across cycles (a refusal, a wait, a reply kept and tried
// again): each is written when the state begins or changes and not again while it lasts,
// so that a reply retried every cycle against the same obstacle does not fill the run log.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "daemon/core/run_log.h"

namespace quelora {

enum class RepeatKind {
  title_mismatch,  // the open conversation's title only resembles the contact; state: that title
  owner_present,   // away mode holds replies while the owner is at the desk
  owner_waiting,   // an action waits for the owner to leave keyboard and mouse alone
  kept_reply,      // a reply that did not go out, kept and tried again; state: the reply
  send_refusal,    // what stopped a send before any key; state: the obstacle
};

class RepeatGuard {
 public:
  // Writes `line` unless it was written already for this contact and kind while the state
  // stayed `state`; another state starts afresh.
  void say(RunLog& log, const std::string& contact, RepeatKind kind, const std::string& state,
           const std::string& line);
  // The state is over: its lines are written again when it comes back.
  void end(const std::string& contact, RepeatKind kind);

 private:
  struct Said {
    std::string state;
    std::set<std::string> lines;
  };
  std::map<std::pair<std::string, RepeatKind>, Said> said_;
};

}  // namespace quelora
