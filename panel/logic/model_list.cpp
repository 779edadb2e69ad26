/*
 * Asks a service for its model list and turns a failure into an error notice with an empty list.
 * The checks run from the outside in: key present where one is needed, request completed, status
 * 200, body parsed, list not empty. Only a list that passes them all is compared with the current
 * model, and a mismatch there adds a warning while the models are still returned.
 */
#include "panel/logic/model_list.h"

#include <algorithm>

#include "common/chat_completion.h"
#include "common/service_failure.h"
#include "common/settings.h"
#include "common/unicode_text.h"

namespace quelora::panel {
namespace {

Notice failure(const std::string& description, const std::string& advice = "") {
  return {NoticeIcon::error, "错误", "获取模型列表失败: " + description + (advice.empty() ? "" : "\n\n💡 " + advice)};
}

}  // namespace

ModelFetch fetch_models(const std::string& base, const std::string& key, const std::string& current,
                        platform::Http& http) {
  const std::string trimmed_key(trim_white_space(key));
  std::string trimmed_base(trim_white_space(base));
  if (trimmed_base.empty()) trimmed_base = kDefaultServiceBase;
  // A server on this machine may run without a key, so an empty one stops the request only for
  // other addresses.
  if (trimmed_key.empty() && !is_loopback_url(trimmed_base))
    return {{}, failure("请先在【AI 引擎设置】中填入有效的 API Key！")};

  const auto response = http.send(models_request(trimmed_base, trimmed_key));
  if (!response.ok()) {
    return {{},
            failure(response.error.empty() ? "no response" : response.error,
                    service_failure_advice(classify_service_failure(response)))};
  }
  // Must come before the general status check, which would also catch 404 but give the
  // classifier's advice instead.
  if (response.status == 404) {
    // Here the address itself is wrong: the service has no model list under it.
    return {{},
            failure("HTTP 404",
                    "这个 API Base URL 下没有模型列表：请检查地址是否为服务的 OpenAI 兼容地址（通常以 /v1 结尾）。")};
  }
  if (response.status != 200) {
    return {{},
            failure("HTTP " + std::to_string(response.status) + ": " + response.body,
                    service_failure_advice(classify_service_failure(response)))};
  }
  ModelList list = parse_models_response(response.body);
  if (!list.error.empty()) return {{}, failure(list.error)};
  if (list.ids.empty()) return {{}, failure("服务返回的模型列表是空的。")};

  ModelFetch fetch{std::move(list.ids), std::nullopt};
  // Outer blanks aside, the match is exact: a name that differs only in letter case counts as a
  // different model.
  const std::string model(trim_white_space(current));
  if (std::find(fetch.models.begin(), fetch.models.end(), model) == fetch.models.end()) {
    fetch.notice = Notice{NoticeIcon::warning, "提示",
                          "当前模型 “" + model + "” 不在这个服务提供的 " + std::to_string(fetch.models.size()) +
                              " 个模型之中，守护进程用它会失败。请从模型 ID 下拉列表中选一个，再点击保存。"};
  }
  return fetch;
}

}  // namespace quelora::panel
