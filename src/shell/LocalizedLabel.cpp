/*
 * Turns a term and its kept arguments into label text. OnEnable subscribes Refresh to the language
 * event and OnDisable ends that, so a change made in between is picked up by the Refresh in the
 * next OnEnable.
 */
#include "shell/LocalizedLabel.h"

#include "engine/Format.h"
#include "engine/Label.h"
#include "shell/Localization.h"

void LocalizedLabel::Refresh() {
    auto* label = GetComponent<engine::Label>();
    if (label == nullptr || term.empty()) {
        return;
    }
    const std::string pattern =
        language.empty() ? Localization::Term(term) : Localization::TermIn(language, term);
    // Without arguments the pattern is shown unformatted, so any braces in it stay visible.
    if (args_.empty()) {
        label->SetText(pattern);
        return;
    }
    std::vector<engine::FormatArg> formatArgs;
    formatArgs.reserve(args_.size());
    for (const Arg& arg : args_) {
        std::visit(
            [&formatArgs](const auto& value) {
                // The view points into args_, which stays unchanged until the formatting below is
                // done.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                    formatArgs.emplace_back(std::string_view(value));
                } else {
                    formatArgs.emplace_back(value);
                }
            },
            arg);
    }
    label->SetText(engine::FormatArgs(pattern, formatArgs));
}

void LocalizedLabel::Apply(LocalizedLabel& label, const engine::PropertyReader& reader) {
    reader.Get("term", label.term);
    reader.Get("language", label.language);
}

void LocalizedLabel::OnEnable() {
    // The callback captures this, so OnDisable has to remove it by the kept id.
    listener_ = Localization::onLanguageChanged.Add([this] { Refresh(); });
    Refresh();
}

void LocalizedLabel::OnDisable() {
    Localization::onLanguageChanged.Remove(listener_);
    listener_ = 0;
}
