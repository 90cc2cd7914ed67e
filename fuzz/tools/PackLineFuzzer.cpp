// Pack-line reader: any bytes must parse to a stage or to none with a reason, never
// crash; a parsed stage written back as a pack line must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/PackLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto stage = PackLine::Parse(text, &error);
    if (!stage) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const auto again = PackLine::Parse(PackLine::Format(*stage));
    if (!again || !(*again == *stage)) {
        std::abort();
    }
    return 0;
}
