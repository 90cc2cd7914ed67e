#pragma once

#include <string>
#include <vector>

#include "http/HttpMessage.h"

// The address a request comes from: the peer, or, when the peer is one of the trusted
// balancers, the client that the balancer names last in X-Forwarded-For (the entry it
// appended itself; what the client sent before it is not trusted). A header value that
// is not an IPv4 or IPv6 address is ignored. A client named by a trusted balancer's
// PROXY line (request.proxied) is the address, whatever headers it sent.
[[nodiscard]] std::string ClientAddress(const HttpRequest& request, const std::vector<std::string>& trusted);
