/*
 * Answers device queries from public fields that a test may change between calls, and logs shares
 * and addresses instead of acting on them.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/NativeBridge.h"

namespace platform {

// Native bridge for tests: facts the test sets, shares and opened addresses recorded.
class ScriptedNativeBridge final : public NativeBridge {
public:
    std::string osVersion = "13";
    std::string country = "US";
    std::string language = "English";
    // Empty by default, so IsPackageInstalled is false for a name until the test inserts it.
    std::set<std::string> installedPackages;
    bool reachable = true;
    bool shareWorks = true;

    [[nodiscard]] const std::vector<std::string>& shared() const { return shared_; }
    [[nodiscard]] const std::vector<std::string>& opened() const { return opened_; }

    [[nodiscard]] std::string OSVersion() const override { return osVersion; }
    [[nodiscard]] std::string UserLocaleCountryCode() const override { return country; }
    [[nodiscard]] std::string SystemLanguageName() const override { return language; }
    // A refused share returns before the append, so shared() lists successes only.
    bool ShareText(std::string_view text) override {
        if (!shareWorks) return false;
        shared_.emplace_back(text);
        return true;
    }
    // Independent of reachable and shareWorks: the address is recorded and true returned even when
    // those are false.
    bool OpenUrl(std::string_view url) override {
        opened_.emplace_back(url);
        return true;
    }
    [[nodiscard]] bool IsPackageInstalled(std::string_view name) const override {
        // The set's default ordering compares std::string only, so the view is copied into one for
        // the lookup.
        return installedPackages.contains(std::string(name));
    }
    [[nodiscard]] bool IsNetworkReachable() const override { return reachable; }

private:
    std::vector<std::string> shared_;
    std::vector<std::string> opened_;
};

}  // namespace platform
