// The chat service's failures in plain words, one reading shared by the panel's sandbox and
// model list and by the daemon's run log, so the owner meets the same advice everywhere.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quelora {

enum class ServiceFailure {
  none,
  key_rejected,      // 401 / 403
  model_not_served,  // 404, or the service names the model as unknown
  rate_limited,      // 429
  timed_out,
  tls_failure,
  no_connection,
  other,
};

// Starts the run-log line that carries the plain words, so the panel can find it.
inline constexpr const char* kServiceAdviceMarker = "💡 ";
// Starts the run-log line that says an outage of the service began, and the line that says
// it ended: the panel shows the outage between the two.
inline constexpr const char* kServiceOutageMarker = "⛔ [服务中断] ";
inline constexpr const char* kServiceRestoredLine = "✅ [服务恢复] 大模型服务已恢复，中断期间未回复的最新消息会补上回复";

// What went wrong with a chat-completions answer; `none` for a status-200 response.
ServiceFailure classify_service_failure(const platform::HttpResponse& response);

// One line: what the failure means and what to do about it; "" for none and other.
std::string service_failure_advice(ServiceFailure failure);

}  // namespace quelora
