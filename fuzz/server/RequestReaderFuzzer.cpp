// Feeds arbitrary bytes to the connection layer's request reader, once whole and once
// cut into pieces at places the first two bytes choose. Both ways must end alike (same
// state, same refusal, same requests), nothing may be kept beyond the limits, and the
// reader must never take more bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "http/RequestReader.h"

namespace {

constexpr RequestReader::Limits kLimits{1024, 16, 256};

struct Outcome {
    std::vector<std::string> requests;  // method, target and body of each
    RequestReader::State state = RequestReader::State::Head;
    int refusal = 0;
};

Outcome Run(std::string_view input, std::size_t piece) {
    Outcome out;
    RequestReader reader(kLimits);
    std::string pending;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        pending.append(input.substr(at, piece));
        for (;;) {
            const std::size_t used = reader.Feed(pending);
            if (used > pending.size()) std::abort();
            pending.erase(0, used);
            if (reader.GetState() == RequestReader::State::Complete) {
                const HttpRequest request = reader.Take();
                if (request.body.size() > kLimits.maxBodyBytes) std::abort();
                if (request.headers.size() > kLimits.maxHeaders) std::abort();
                out.requests.push_back(request.method + " " + request.target + " " + request.body);
                continue;
            }
            break;
        }
        if (reader.GetState() == RequestReader::State::Refused) break;
    }
    out.state = reader.GetState();
    out.refusal = reader.RefusalStatus();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 17;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = Run(input, input.size() + 1);
    const Outcome pieces = Run(input, piece);
    if (whole.requests != pieces.requests || whole.state != pieces.state || whole.refusal != pieces.refusal) {
        std::abort();
    }
    return 0;
}
