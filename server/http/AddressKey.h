#pragma once

#include <string>
#include <string_view>

// The key that per-address limits count under: an IPv4 address as it is, an IPv6
// address by its /64 prefix (one subscriber usually holds a whole /64, so counting
// single IPv6 addresses would give one client billions of budgets).
[[nodiscard]] std::string AddressKey(std::string_view address);
