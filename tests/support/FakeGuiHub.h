// The fake GUI listening from the start, for tests that serve several backend links at once
// (sevra has two): the numbered-link half of FakeGuiServer.
#pragma once

#include "tests/support/FakeGuiServer.h"

#include <string>

namespace fakes {

class FakeGuiHub : public FakeGuiServer
{
public:
    explicit FakeGuiHub(const std::string& address = "127.0.0.1") : FakeGuiServer(address) { listen(); }
};

} // namespace fakes
