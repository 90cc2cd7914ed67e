#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/Format.h"
#include "shell/QeSingleton.h"

// The localisation table: terms looked up by key in the player's language. The tables
// are resource entries "Localization/<code>" (name, whether the script needs a CJK font,
// terms), listed in "Localization/languages". The language is the one stored in the
// preference "language", else the device's when a table exists for it, else English.
// A term missing in the language is shown in English, and one missing in English too
// shows its key; a language whose script needs a CJK font is shown in English when the
// machine has none. Each of these is logged once. Main thread only.
class Localization : public QeSingleton<Localization> {
public:
    static constexpr std::string_view kClassName = "Localization";
    // Preference (text): the language code the player chose.
    static constexpr std::string_view LanguagePref = "language";
    static constexpr std::string_view FallbackLanguage = "en";

    // Raised after the language changed (labels re-render).
    static inline engine::Event<> onLanguageChanged;

    // The term's text in the current language; the key itself when there is no such term
    // or no world.
    [[nodiscard]] static std::string Term(std::string_view key);
    // The term used as an engine::Format pattern: FormatTerm("Level Number", 12) == "lv. 12".
    template <class... Args>
    [[nodiscard]] static std::string FormatTerm(std::string_view key, const Args&... args) {
        return engine::Format(Term(key), args...);
    }
    // The term's text in `language` (a language picker shows each name in its own
    // language); the same fallbacks as Term.
    [[nodiscard]] static std::string TermIn(std::string_view language, std::string_view key);

    // Switches to `code`, stores it in the preferences and raises onLanguageChanged.
    // Returns false (with one log line; the language stays) when `code` has no table.
    static bool SetLanguage(std::string_view code);
    // The current language code ("en" without a world).
    [[nodiscard]] static std::string Language();
    // The codes with a table, in the order listed.
    [[nodiscard]] static std::vector<std::string> Languages();

    // Facts about the machine, given by whoever builds the world: the device's language
    // (used while the player has not chosen one) and whether a CJK font is installed.
    static void ConfigureDevice(std::string_view deviceLanguage, bool cjkFontAvailable);
    // The language code of a POSIX locale name: "de_DE.UTF-8" -> "de", "C" or "" -> "".
    [[nodiscard]] static std::string LanguageFromLocale(std::string_view locale);

protected:
    void Awake() override;

private:
    struct Table {
        bool loaded = false;  // false: missing or broken, logged once
        bool needsCjkFont = false;
        std::map<std::string, std::string, std::less<>> terms;
    };

    void LoadIndex();
    void ChooseStartLanguage();
    [[nodiscard]] bool Supports(std::string_view code) const;
    const Table& TableFor(const std::string& code);
    // The language whose table is shown for `code`: English when it needs a missing CJK font.
    [[nodiscard]] std::string ShownLanguage(const std::string& code);
    std::string Lookup(const std::string& code, std::string_view key);
    void ApplyLanguage(const std::string& code, bool store);

    std::vector<std::string> languages_;
    std::map<std::string, Table, std::less<>> tables_;
    std::string language_{FallbackLanguage};
    std::string deviceLanguage_;
    bool cjkFontAvailable_ = true;
    bool cjkFallbackLogged_ = false;
    std::set<std::pair<std::string, std::string>, std::less<>> loggedMissing_;
};
