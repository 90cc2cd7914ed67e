#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Event.h"

// Shows a localisation term on the engine::Label of its node, formatted with its
// arguments, and shows it again whenever the language changes (also a change made while
// the node was inactive). Template properties: "term" (the key), "language" (optional:
// always this language, for a language picker). Without a Label it does nothing.
class LocalizedLabel : public engine::Component {
public:
    // One placeholder argument, kept by value so the label can format again later.
    using Arg = std::variant<std::int64_t, double, std::string>;

    std::string term;
    std::string language;  // empty: the current language

    // Shows `key` with `args` for its placeholders ({0}, {1:00}, ...).
    template <class... Args>
    void SetTerm(std::string key, const Args&... args) {
        term = std::move(key);
        args_ = {ToArg(args)...};
        Refresh();
    }
    // The same with arguments already kept as Args.
    void SetTermWithArgs(std::string key, std::vector<Arg> args) {
        term = std::move(key);
        args_ = std::move(args);
        Refresh();
    }
    // Writes the term's text into the Label now.
    void Refresh();
    [[nodiscard]] const std::vector<Arg>& args() const { return args_; }

    static void Apply(LocalizedLabel& label, const engine::PropertyReader& reader);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    template <class T>
    static Arg ToArg(const T& value) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            return static_cast<std::int64_t>(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<double>(value);
        } else {
            return std::string(value);
        }
    }

    std::vector<Arg> args_;
    engine::ListenerId listener_ = 0;
};
