// A local model on the loopback address is asked without a key; any other service needs one.
#include <gtest/gtest.h>

#include "common/settings.h"

namespace quelora {
namespace {

TEST(LoopbackUrl, OnlyThisMachinesOwnAddressesCount) {
  // The host is judged after user name, port, path and query are taken off. Case does not matter,
  // and the whole 127.x.x.x block counts, as does ::1 in brackets.
  for (const char* local : {"http://127.0.0.1:11434/v1/chat/completions", "http://localhost/v1/chat/completions",
                            "http://LocalHost:8080", "https://127.8.9.10/x", "http://[::1]:8000/v1/chat/completions",
                            "http://user:pw@127.0.0.1:1/v1", "http://127.0.0.1?q=1"}) {
    EXPECT_TRUE(is_loopback_url(local)) << local;
  }
  // Comparing beginnings would not do: 127.0.0.1.example.com is a name under example.com, and what
  // stands before an @ is user information, so that address leads to example.com.
  for (const char* remote :
       {"https://api.deepseek.com/v1/chat/completions", "http://128.0.0.1/v1", "http://127.0.0.1.example.com/v1",
        "http://localhost.example.com/", "http://127.0.0/v1", "http://127.0.0.256/v1", "http://[::2]/v1",
        "http://example.com/127.0.0.1/v1", "http://127.0.0.1@example.com/v1", "/chat/completions", ""}) {
    EXPECT_FALSE(is_loopback_url(remote)) << remote;
  }
}

// Both conditions are needed: an empty key and a host that is not loopback.
TEST(LoopbackUrl, OnlyARemoteServiceLacksAKey) {
  EXPECT_TRUE((ServiceSettings{"https://api.deepseek.com/v1/chat/completions", "", "m"}.lacks_key()));
  EXPECT_FALSE((ServiceSettings{"https://api.deepseek.com/v1/chat/completions", "k", "m"}.lacks_key()));
  EXPECT_FALSE((ServiceSettings{"http://127.0.0.1:11434/v1/chat/completions", "", "m"}.lacks_key()));
}

}  // namespace
}  // namespace quelora
