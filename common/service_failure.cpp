/*
 * Sorts an HTTP response into one failure class and turns that class into advice for the owner.
 * Transport failures are read first, then the status, and for 400 and 422 the body's wording as
 * well. Whatever fits no class becomes other, which like none has empty advice.
 */
#include "common/service_failure.h"

#include <array>
#include <string_view>

#include "common/unicode_text.h"

namespace quelora {
namespace {

// Services that answer an unknown model with 400 or 422 say so in words like these.
bool names_unknown_model(const std::string& body) {
  // Lower case lets the plain searches below match the service's words in any casing.
  const std::string text = encode_utf8(to_lower_full(decode_utf8(body)));
  // Both the word "model" and one of the phrases must appear, so "unknown parameter" alone is not
  // read as a missing model.
  if (text.find("model") == std::string::npos) return false;
  constexpr std::array<std::string_view, 7> kPhrases = {"not exist",     "not found", "unknown",        "invalid model",
                                                        "not supported", "no such",   "model_not_found"};
  for (const auto phrase : kPhrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

ServiceFailure from_transport(platform::TransportFailure failure) {
  switch (failure) {
    case platform::TransportFailure::timed_out:
      return ServiceFailure::timed_out;
    case platform::TransportFailure::tls:
      return ServiceFailure::tls_failure;
    case platform::TransportFailure::no_connection:
      return ServiceFailure::no_connection;
    // A response with status 0 and no recorded transport failure also ends as other, so it is not
    // reported as a success.
    case platform::TransportFailure::none:
    case platform::TransportFailure::other:
      break;
  }
  return ServiceFailure::other;
}

}  // namespace

ServiceFailure classify_service_failure(const platform::HttpResponse& response) {
  // An error text outranks the status: a response that carries both an error and a 200 is still
  // classed by its transport failure.
  if (!response.error.empty() || response.status == 0) return from_transport(response.failure);
  switch (response.status) {
    case 200:
      return ServiceFailure::none;
    case 401:
    case 403:
      return ServiceFailure::key_rejected;
    case 404:
      return ServiceFailure::model_not_served;
    case 429:
      return ServiceFailure::rate_limited;
    default:
      break;
  }
  if ((response.status == 400 || response.status == 422) && names_unknown_model(response.body)) {
    return ServiceFailure::model_not_served;
  }
  return ServiceFailure::other;
}

std::string service_failure_advice(ServiceFailure failure) {
  switch (failure) {
    case ServiceFailure::key_rejected:
      return "服务拒绝了 API Key (401/403)：请检查 Key 是否填写完整、是否属于这个 Base URL 的服务、账户是否可用。";
    case ServiceFailure::model_not_served:
      return "服务不提供这个模型：请点击“获取模型列表”，从列表中选一个模型后保存。";
    case ServiceFailure::rate_limited:
      return "请求过于频繁或额度已用完 (429)：请稍后再试，或检查账户余额与限额。";
    case ServiceFailure::timed_out:
      return "服务在限定时间内没有回应（超时）：请检查网络与代理，或稍后再试。";
    case ServiceFailure::tls_failure:
      return "TLS 安全连接失败：证书无效或被代理拦截，请检查 Base URL 的 https 地址与系统时间、代理设置。";
    case ServiceFailure::no_connection:
      return "无法连接到服务：请检查 API Base URL 是否正确，以及网络与代理设置。";
    case ServiceFailure::none:
    case ServiceFailure::other:
      break;
  }
  return "";
}

}  // namespace quelora
