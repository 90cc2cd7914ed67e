/*
 * Reads a result cell in whichever form the backend delivered it: digits that arrive as text are
 * parsed on demand, and an integer asked for as text is printed.
 */
#include "db/Session.h"

#include <charconv>

bool SqlRow::IsNull(std::size_t column) const {
    return std::holds_alternative<std::monostate>(cells.at(column));
}

std::int64_t SqlRow::Int(std::size_t column) const {
    const SqlValue& cell = cells.at(column);
    if (const auto* value = std::get_if<std::int64_t>(&cell)) return *value;
    if (const auto* text = std::get_if<std::string>(&cell)) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // from_chars stops at the first unusable character without an error, so the end check is
        // what rejects "12a" instead of returning 12.
        if (error != std::errc() || end != text->data() + text->size()) {
            throw DbError("column " + std::to_string(column) + " is not an integer: " + *text, false);
        }
        return value;
    }
    return 0;
}

std::string SqlRow::Text(std::size_t column) const {
    const SqlValue& cell = cells.at(column);
    if (const auto* text = std::get_if<std::string>(&cell)) return *text;
    if (const auto* value = std::get_if<std::int64_t>(&cell)) return std::to_string(*value);
    return {};
}
