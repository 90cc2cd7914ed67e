/*
 * Pulls one named field out of a posted body without building a table of all fields: each lookup
 * scans from the start and stops at the first match. UrlEncodedField walks the "&"-separated pairs
 * and decodes the value it finds. MultipartField gets the boundary from the Content-Type through
 * Parameter, then steps from delimiter to delimiter and returns the part's bytes undecoded. Both
 * hand back a copy that does not depend on the body, or nullopt when nothing matches.
 */
#include "http/FormFields.h"

#include "http/HttpMessage.h"

namespace form {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of parameter `key` in a header value like `form-data; name="params"`.
std::optional<std::string_view> Parameter(std::string_view value, std::string_view key) {
    // Whatever stands before the first ";" is the main value and is skipped, so a header without
    // ";" has no parameters.
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = value.substr(at + 1);
        const auto next = rest.find(';');
        std::string_view item = Trim(rest.substr(0, next));
        const auto equals = item.find('=');
        if (equals != std::string_view::npos && EqualsNoCase(Trim(item.substr(0, equals)), key)) {
            std::string_view found = Trim(item.substr(equals + 1));
            if (found.size() >= 2 && found.front() == '"' && found.back() == '"') {
                found = found.substr(1, found.size() - 2);
            }
            return found;
        }
        // `next` counts from the start of `rest`, so it is shifted back to an index in `value`.
        // For `a; b=1; c=2`, `at` is 1 and `next` is 4, which makes the new `at` 6, the second
        // ";".
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UrlEncodedField(std::string_view body, std::string_view name) {
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        const auto equals = pair.find('=');
        // The name is compared as sent, undecoded and case-sensitive; a pair without "=" is passed
        // over.
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            const std::string_view raw = pair.substr(equals + 1);
            std::string value;
            value.reserve(raw.size());
            for (std::size_t i = 0; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == '+') {
                    value.push_back(' ');
                } else if (c == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
                    // "%2B" gives 2 * 16 + 11 = 43, a "+". The two digits are then skipped so they
                    // are not copied as text.
                    value.push_back(static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2])));
                    i += 2;
                } else {
                    // A "%" without two hex digits after it also lands here and stays in the value
                    // as sent.
                    value.push_back(c);
                }
            }
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool IsMultipart(std::string_view contentType) {
    const std::string_view type = Trim(contentType.substr(0, contentType.find(';')));
    return EqualsNoCase(type, "multipart/form-data");
}

std::optional<std::string> MultipartField(std::string_view contentType, std::string_view body,
                                          std::string_view name) {
    const auto boundary = Parameter(contentType, "boundary");
    // An empty boundary would shrink the delimiter to "--", which could match inside ordinary
    // content.
    if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
    const std::string delimiter = "--" + std::string(*boundary);
    std::size_t at = body.find(delimiter);
    while (at != std::string_view::npos) {
        std::size_t partStart = at + delimiter.size();
        if (body.substr(partStart, 2) == "--") return std::nullopt;  // the closing delimiter
        const auto lineEnd = body.find("\r\n", partStart);
        if (lineEnd == std::string_view::npos) return std::nullopt;
        // The search starts at the line break itself, not after it, so that a part without headers
        // is recognised: there `headEnd` equals `lineEnd` and `headers` stays empty.
        const auto headEnd = body.find("\r\n\r\n", lineEnd);
        if (headEnd == std::string_view::npos) return std::nullopt;
        const std::size_t contentStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is left out of the
        // content. A part with no delimiter after it counts as cut off and yields nothing.
        const auto next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos) return std::nullopt;
        // Part headers: look for Content-Disposition with this name.
        std::string_view headers =
            headEnd > lineEnd ? body.substr(lineEnd + 2, headEnd - lineEnd - 2) : std::string_view();
        bool named = false;
        while (!headers.empty()) {
            const auto end = headers.find("\r\n");
            const std::string_view line = headers.substr(0, end);
            const auto colon = line.find(':');
            if (colon != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, colon)), "Content-Disposition")) {
                const auto partName = Parameter(line.substr(colon + 1), "name");
                named = partName && *partName == name;
            }
            if (end == std::string_view::npos) break;
            headers.remove_prefix(end + 2);
        }
        if (named) return std::string(body.substr(contentStart, next - contentStart));
        // Skips that line break, so `at` points at the "--" of the delimiter again, as the loop
        // expects.
        at = next + 2;
    }
    return std::nullopt;
}

}  // namespace form
