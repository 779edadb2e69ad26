/*
 * Checks how an HTTP response is reduced to one kind of failure and how that kind becomes advice
 * for the user. Classification draws on the transport result, the status and, for some statuses,
 * the wording of the body. Advice depends on the kind alone, and is empty for the kinds that have
 * no remedy to name.
 */
#include "common/service_failure.h"

#include <gtest/gtest.h>

namespace quelora {
namespace {

using platform::HttpResponse;
using platform::TransportFailure;

TEST(ServiceFailure, EachAnswerHasOneReading) {
  // The fields are status, body, error text and transport failure. A 400 is ambiguous, so the body
  // decides: "Model Not Exist" means the model is not served, while "invalid temperature" is
  // other. A transport failure outranks the status: a 200 whose reply stopped at "partial" still
  // counts as timed out.
  const struct {
    HttpResponse response;
    ServiceFailure failure;
  } cases[] = {
      {{200, "{}", ""}, ServiceFailure::none},
      {{401, R"({"error": {"message": "Authentication Fails"}})", ""}, ServiceFailure::key_rejected},
      {{403, "forbidden", ""}, ServiceFailure::key_rejected},
      {{404, R"({"error": {"code": "model_not_found"}})", ""}, ServiceFailure::model_not_served},
      {{400, R"({"error": {"message": "Model Not Exist"}})", ""}, ServiceFailure::model_not_served},
      {{422, R"({"detail": "Unknown model: gpt-x"})", ""}, ServiceFailure::model_not_served},
      {{400, R"({"error": {"message": "messages must not be empty"}})", ""}, ServiceFailure::other},
      {{400, R"({"error": {"message": "invalid temperature"}})", ""}, ServiceFailure::other},
      {{429, "slow down", ""}, ServiceFailure::rate_limited},
      {{500, "oops", ""}, ServiceFailure::other},
      {{0, "", "Operation timed out", TransportFailure::timed_out}, ServiceFailure::timed_out},
      {{200, "partial", "no complete response within 12 s", TransportFailure::timed_out}, ServiceFailure::timed_out},
      {{0, "", "SSL certificate problem", TransportFailure::tls}, ServiceFailure::tls_failure},
      {{0, "", "Could not connect", TransportFailure::no_connection}, ServiceFailure::no_connection},
      {{0, "", "invalid URL", TransportFailure::other}, ServiceFailure::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_service_failure(c.response), c.failure) << c.response.status << " " << c.response.body;
  }
}

TEST(ServiceFailure, PlainWordsForEveryFailureWithAFix) {
  for (const auto failure :
       {ServiceFailure::key_rejected, ServiceFailure::model_not_served, ServiceFailure::rate_limited,
        ServiceFailure::timed_out, ServiceFailure::tls_failure, ServiceFailure::no_connection}) {
    EXPECT_FALSE(service_failure_advice(failure).empty()) << static_cast<int>(failure);
  }
  // The advice has to contain this exact phrase, so rewording the text means changing this line as
  // well.
  EXPECT_NE(service_failure_advice(ServiceFailure::model_not_served).find("获取模型列表"), std::string::npos);
  EXPECT_EQ(service_failure_advice(ServiceFailure::none), "");
  EXPECT_EQ(service_failure_advice(ServiceFailure::other), "");
}

}  // namespace
}  // namespace quelora
