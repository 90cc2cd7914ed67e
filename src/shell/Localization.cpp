/*
 * Turns term keys into text from JSON tables that are loaded the first time a language is asked
 * for. Awake reads the list of languages and picks the starting one; ConfigureDevice picks again
 * once the machine's facts are known, and SetLanguage records a player's choice. A lookup goes
 * through ShownLanguage, which may swap in English for want of a font, then to TableFor and its
 * cache, then to English and last to the key itself. TableFor expects a listed code, so outside
 * codes are checked with Supports first.
 */
#include "shell/Localization.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "platform/ResourceStore.h"

namespace {
constexpr std::string_view kIndexEntry = "Localization/languages";

// The instance, without creating a world's manager where there is no world.
Localization* Current() { return engine::World::Current() != nullptr ? Localization::Instance() : nullptr; }
}  // namespace

std::string Localization::Term(std::string_view key) {
    Localization* self = Current();
    return self != nullptr ? self->Lookup(self->language_, key) : std::string(key);
}

std::string Localization::TermIn(std::string_view language, std::string_view key) {
    Localization* self = Current();
    if (self == nullptr) {
        return std::string(key);
    }
    // An unlisted language falls back to the current one, so no table is looked for under an
    // unknown name.
    return self->Lookup(self->Supports(language) ? std::string(language) : self->language_, key);
}

bool Localization::SetLanguage(std::string_view code) {
    Localization* self = Current();
    if (self == nullptr) {
        return false;
    }
    if (!self->Supports(code)) {
        engine::LogWarning("Localization: no term table for language \"{}\"; the language stays {}", code,
                           self->language_);
        return false;
    }
    const std::string wanted(code);
    // Loading comes before ApplyLanguage, so a broken table leaves both the language and the
    // stored preference untouched.
    if (!self->TableFor(wanted).loaded) {
        return false;  // the table's load logged why
    }
    self->ApplyLanguage(wanted, true);
    return true;
}

std::string Localization::Language() {
    Localization* self = Current();
    return self != nullptr ? self->language_ : std::string(FallbackLanguage);
}

std::vector<std::string> Localization::Languages() {
    Localization* self = Current();
    return self != nullptr ? self->languages_ : std::vector<std::string>{std::string(FallbackLanguage)};
}

void Localization::ConfigureDevice(std::string_view deviceLanguage, bool cjkFontAvailable) {
    Localization* self = Current();
    if (self == nullptr) {
        return;
    }
    // The language really shown is kept for comparison besides the code: if the CJK font turns out
    // to be absent, a language that needs it keeps its code but its texts change to English, and
    // labels must still re-render. ApplyLanguage raises nothing for an unstored choice, so the
    // event is raised below.
    const std::string shownBefore = self->ShownLanguage(self->language_);
    self->deviceLanguage_ = std::string(deviceLanguage);
    self->cjkFontAvailable_ = cjkFontAvailable;
    self->cjkFallbackLogged_ = false;
    const std::string before = self->language_;
    self->ChooseStartLanguage();
    if (self->language_ != before || self->ShownLanguage(self->language_) != shownBefore) {
        onLanguageChanged.Invoke();
    }
}

std::string Localization::LanguageFromLocale(std::string_view locale) {
    std::string code;
    for (char c : locale) {
        // The cast matters: isalpha is undefined for negative values, which a plain char outside
        // ASCII can hold. The scan stops at the first non-letter, so "pt_BR" gives "pt".
        if (std::isalpha(static_cast<unsigned char>(c)) == 0) {
            break;
        }
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "C" and "POSIX" name no language.
    return code.size() >= 2 && code != "posix" ? code : std::string();
}

void Localization::Awake() {
    QeSingleton<Localization>::Awake();
    if (!IsTheInstance()) {
        return;
    }
    node()->survivesSceneSwitch = true;
    // The list must be filled first, since choosing the language checks codes against it.
    LoadIndex();
    ChooseStartLanguage();
}

void Localization::LoadIndex() {
    languages_.clear();
    platform::ResourceStore* resources = world().resources;
    const auto text = resources != nullptr ? resources->LoadText(kIndexEntry) : std::nullopt;
    // With exceptions off, broken text parses to a discarded value, which is not an object, so it
    // ends in the same error branch as a missing entry.
    const auto index = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (index.is_object() && index.contains("languages") && index["languages"].is_array()) {
        for (const auto& code : index["languages"]) {
            if (code.is_string() && !Supports(code.get<std::string>())) {
                languages_.push_back(code.get<std::string>());
            }
        }
    } else {
        engine::LogError("Localization: {} is missing or broken; only English keys are shown", kIndexEntry);
    }
    // English goes in front when the list lacks it: "de", "fr" becomes "en", "de", "fr".
    if (!Supports(FallbackLanguage)) {
        languages_.insert(languages_.begin(), std::string(FallbackLanguage));
    }
}

// Tries the stored code, then the device's, and takes the first that is listed and whose table
// loads; failing both, English is taken without that test. The result is applied unstored, so a
// default is not mistaken for the player's choice at the next start.
void Localization::ChooseStartLanguage() {
    std::string chosen;
    if (platform::PreferenceStore* prefs = world().prefs; prefs != nullptr && prefs->HasKey(LanguagePref)) {
        chosen = prefs->GetString(LanguagePref, "");
        if (!Supports(chosen) || !TableFor(chosen).loaded) {
            engine::LogWarning(
                "Localization: the stored language \"{}\" has no term table; using the default", chosen);
            chosen.clear();
        }
    }
    if (chosen.empty() && Supports(deviceLanguage_) && TableFor(deviceLanguage_).loaded) {
        chosen = deviceLanguage_;
    }
    if (chosen.empty()) {
        chosen = std::string(FallbackLanguage);
    }
    ApplyLanguage(chosen, false);
}

bool Localization::Supports(std::string_view code) const {
    return std::find(languages_.begin(), languages_.end(), code) != languages_.end();
}

const Localization::Table& Localization::TableFor(const std::string& code) {
    if (auto it = tables_.find(code); it != tables_.end()) {
        return it->second;
    }
    // The entry is made before loading, so a failed table stays cached as not loaded and is
    // neither read nor logged again. References handed out stay valid as other languages are
    // added, because std::map does not move its elements.
    Table& table = tables_[code];
    // Only listed codes get here, so the entry name is one of ours.
    const std::string entry = "Localization/" + code;
    platform::ResourceStore* resources = world().resources;
    const auto text = resources != nullptr ? resources->LoadText(entry) : std::nullopt;
    const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!doc.is_object() || !doc.contains("terms") || !doc["terms"].is_object()) {
        engine::LogError("Localization: term table {} is {}; its terms are not shown", entry,
                         text ? "broken (no \"terms\" object)" : "missing");
        return table;
    }
    table.loaded = true;
    table.needsCjkFont = doc.value("cjk", false);
    for (const auto& [key, value] : doc["terms"].items()) {
        if (value.is_string()) {
            table.terms.emplace(key, value.get<std::string>());
        } else {
            engine::LogWarning("Localization: {}: term \"{}\" is not a text, skipped", entry, key);
        }
    }
    return table;
}

std::string Localization::ShownLanguage(const std::string& code) {
    if (TableFor(code).needsCjkFont && !cjkFontAvailable_) {
        if (!cjkFallbackLogged_) {
            cjkFallbackLogged_ = true;
            engine::LogWarning("Localization: no CJK font is installed; \"{}\" terms are shown in English",
                               code);
        }
        return std::string(FallbackLanguage);
    }
    return code;
}

std::string Localization::Lookup(const std::string& code, std::string_view key) {
    const std::string shown = ShownLanguage(code);
    const Table& table = TableFor(shown);
    if (auto it = table.terms.find(key); it != table.terms.end()) {
        return it->second;
    }
    // The second member tells whether the pair is new, which limits the warnings below to one per
    // shown language and key.
    const bool firstTime = loggedMissing_.emplace(shown, std::string(key)).second;
    // When English was the table just searched, a second search would find nothing new.
    if (shown != FallbackLanguage) {
        const Table& english = TableFor(std::string(FallbackLanguage));
        if (auto it = english.terms.find(key); it != english.terms.end()) {
            if (firstTime) {
                engine::LogWarning("Localization: term \"{}\" is missing in {}; English is shown", key,
                                   shown);
            }
            return it->second;
        }
    }
    if (firstTime) {
        engine::LogWarning("Localization: no term \"{}\"; the key is shown", key);
    }
    return std::string(key);
}

void Localization::ApplyLanguage(const std::string& code, bool store) {
    // Compared before language_ is overwritten. Choosing the current language again still writes
    // the preference but raises no event.
    const bool changed = code != language_;
    language_ = code;
    if (store) {
        if (platform::PreferenceStore* prefs = world().prefs) {
            prefs->SetString(LanguagePref, code);
            prefs->Flush();
        }
    }
    (void)ShownLanguage(code);  // logs the CJK fallback at the switch, not at the first label
    if (changed && store) {
        onLanguageChanged.Invoke();
    }
}
