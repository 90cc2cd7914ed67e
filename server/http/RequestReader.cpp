/*
 * Turns a connection's bytes, arriving in pieces of any size, into one parsed request at a time.
 * Feed passes them to FeedHead until the blank line is found; ParseHead then fills request_ and
 * ReadFraming chooses how the body is delimited, which FeedBody follows. Partial input waits in
 * head_ and line_ between calls. A failed check goes through Refuse, after which Feed takes
 * nothing more. Once the state is Complete, the caller must call Take before the next request can
 * be read.
 */
#include "http/RequestReader.h"

#include <algorithm>
#include <charconv>

namespace {

// The ranges are spelled out so that the locale has no say, and bytes above 127 are refused.
bool IsTokenChar(char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// Strips spaces and tabs only, so a stray CR stays in a header value for ParseHead to refuse. The
// result points into the same characters.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Visible ASCII only: a request target with control bytes, spaces or 8-bit bytes is refused.
bool IsCleanTarget(std::string_view target) {
    return !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
    });
}

// Compares whole comma-separated items: "close" is found in "foo, Close" but not in "closed".
bool HasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        if (EqualsNoCase(item, token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Bounds line_, which collects chunk sizes, the line end after chunk data and trailer lines; the
// count includes the line end.
constexpr std::size_t kMaxChunkLine = 1024;

}  // namespace

std::size_t RequestReader::Feed(std::string_view data) {
    std::size_t used = 0;
    // One piece may hold the end of the head and part of the body, so the loop goes on with the
    // other method when the state changes.
    while (used < data.size() && (state_ == State::Head || state_ == State::Body)) {
        const std::string_view rest = data.substr(used);
        used += state_ == State::Head ? FeedHead(rest) : FeedBody(rest);
    }
    return used;
}

// Meant for a Complete request. mode_ needs no reset, because ReadFraming sets it before a body
// byte is read.
HttpRequest RequestReader::Take() {
    HttpRequest out = std::move(request_);
    request_ = HttpRequest{};
    head_.clear();
    line_.clear();
    state_ = State::Head;
    started_ = false;
    wantsContinue_ = false;
    remaining_ = 0;
    trailerBytes_ = 0;
    return out;
}

// request_ is left as it is, so that Partial() can still show it. Dropping wantsContinue_ keeps
// the caller from inviting a body that will not be read.
void RequestReader::Refuse(int status, std::string reason) {
    state_ = State::Refused;
    refusalStatus_ = status;
    refusalReason_ = std::move(reason);
    wantsContinue_ = false;
}

std::size_t RequestReader::FeedHead(std::string_view data) {
    // Empty lines before a request line are allowed (a client's stray CRLF after a body).
    std::size_t skipped = 0;
    if (head_.empty()) {
        while (skipped < data.size() && (data[skipped] == '\r' || data[skipped] == '\n')) ++skipped;
        data.remove_prefix(skipped);
        // Only line ends so far: they count as used, but the request has not started.
        if (data.empty()) return skipped;
    }
    started_ = true;
    // Look for the blank line that ends the head, across the previous piece's end.
    const std::size_t searchFrom = head_.size() >= 3 ? head_.size() - 3 : 0;
    // The inner min keeps the subtraction from wrapping. head_ never grows past the limit,
    // whatever the size of the piece.
    const std::size_t room = limits_.maxHeadBytes - std::min(limits_.maxHeadBytes, head_.size());
    const std::size_t take = std::min(data.size(), room);
    head_.append(data.data(), take);
    std::size_t end = std::string::npos;
    std::size_t endLength = 0;
    // Lines may end in CRLF or in a bare LF. The four-byte ending may have three bytes in the
    // previous piece: with 10 bytes held, the search starts at index 7.
    for (std::size_t i = searchFrom; i < head_.size() && end == std::string::npos; ++i) {
        if (head_.compare(i, 4, "\r\n\r\n") == 0) {
            end = i;
            endLength = 4;
        } else if (head_.compare(i, 2, "\n\n") == 0) {
            end = i;
            endLength = 2;
        }
    }
    if (end == std::string::npos) {
        // Checked only after the search, so a head whose blank line ends exactly at the limit is
        // accepted.
        if (head_.size() >= limits_.maxHeadBytes) Refuse(431, "request head over the limit");
        return skipped + take;
    }
    // Give back what belongs to the body or the next request.
    const std::size_t headEnd = end + endLength;
    // The end lies in the bytes just added, so `unused` is less than `take`. With 2 bytes skipped,
    // 100 taken and 30 beyond the blank line, 72 are reported as used and Feed offers the 30
    // again.
    const std::size_t unused = head_.size() - headEnd;
    head_.resize(end);
    if (!ParseHead() || !ReadFraming()) return skipped + take - unused;
    if (state_ == State::Head) state_ = State::Body;
    // Without this a request with no body would stay in Body until more bytes came, since Feed
    // calls FeedBody only when there is data.
    if (state_ == State::Body && mode_ == BodyMode::Length && remaining_ == 0) state_ = State::Complete;
    return skipped + take - unused;
}

bool RequestReader::ParseHead() {
    std::string_view head(head_);
    std::size_t lineNumber = 0;
    while (!head.empty() || lineNumber == 0) {
        auto newline = head.find('\n');
        std::string_view line = head.substr(0, newline);
        // The last header has no line end, because FeedHead cut head_ before it; the rest then
        // becomes empty and the loop ends.
        head = newline == std::string_view::npos ? std::string_view() : head.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNumber++ == 0) {
            if (!ParseRequestLine(line)) return false;
            continue;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            Refuse(400, "folded header line");
            return false;
        }
        // The name must be a token right up to the colon, so "Host : a" and ": a" are both
        // refused.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            Refuse(400, "malformed header line");
            return false;
        }
        // Checked before the header is added, so at most maxHeaders are kept.
        if (request_.headers.size() >= limits_.maxHeaders) {
            Refuse(431, "more headers than the limit");
            return false;
        }
        const std::string_view value = Trim(line.substr(colon + 1));
        // The length of 2 is given because a plain literal would end at its zero byte. A LF cannot
        // occur here, as the lines were split at it.
        if (value.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
            Refuse(400, "control byte in a header");
            return false;
        }
        request_.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return true;
}

bool RequestReader::ParseRequestLine(std::string_view line) {
    const auto first = line.find(' ');
    // Exactly two spaces are required: a missing or an extra one makes the line malformed.
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        Refuse(400, "malformed request line");
        return false;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    request_.method = std::string(method);
    // Kept even when refused, so the log can show it (escaped).
    request_.target = std::string(target);
    request_.path = request_.target.substr(0, request_.target.find('?'));
    if (!IsToken(method) || !IsCleanTarget(target)) {
        Refuse(400, "malformed request line");
        return false;
    }
    if (version == "HTTP/1.1") {
        request_.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        request_.minorVersion = 0;
    } else {
        // "HTTP/2.0" gets 505, while a word that is no HTTP version at all gets 400.
        Refuse(version.rfind("HTTP/", 0) == 0 ? 505 : 400, "unsupported HTTP version");
        return false;
    }
    return true;
}

bool RequestReader::ReadFraming() {
    const std::string* connection = request_.Find("Connection");
    // HTTP/1.0 closes unless keep-alive is asked for; HTTP/1.1 stays open unless close is.
    if (request_.minorVersion == 0) {
        request_.keepAlive = connection != nullptr && HasToken(*connection, "keep-alive");
    } else {
        request_.keepAlive = connection == nullptr || !HasToken(*connection, "close");
    }
    if (request_.Find("Range") != nullptr) {
        Refuse(416, "byte ranges are not served");
        return false;
    }
    if (const std::string* expect = request_.Find("Expect")) {
        if (!EqualsNoCase(*expect, "100-continue")) {
            Refuse(417, "unsupported Expect");
            return false;
        }
    }
    const std::string* encoding = nullptr;
    const std::string* length = nullptr;
    // Goes through all headers so that repeated ones are seen. Content-Length may be repeated only
    // with the same text: "10" twice passes, "10" and "010" do not.
    for (const auto& header : request_.headers) {
        if (EqualsNoCase(header.name, "Transfer-Encoding")) {
            if (encoding != nullptr) {
                Refuse(400, "repeated Transfer-Encoding");
                return false;
            }
            encoding = &header.value;
        } else if (EqualsNoCase(header.name, "Content-Length")) {
            if (length != nullptr && *length != header.value) {
                Refuse(400, "conflicting Content-Length");
                return false;
            }
            length = &header.value;
        }
    }
    if (encoding != nullptr) {
        if (length != nullptr) {
            Refuse(400, "both Content-Length and Transfer-Encoding");
            return false;
        }
        // The value must be "chunked" alone, so "gzip, chunked" gets 501, as does chunked in an
        // HTTP/1.0 request.
        if (!EqualsNoCase(*encoding, "chunked") || request_.minorVersion == 0) {
            Refuse(501, "unsupported Transfer-Encoding");
            return false;
        }
        mode_ = BodyMode::ChunkSize;
    } else {
        std::size_t declared = 0;
        if (length != nullptr) {
            const char* begin = length->data();
            const char* end = begin + length->size();
            const auto [at, error] = std::from_chars(begin, end, declared);
            // from_chars takes no plus sign or leading space, and `at != end` catches "12a".
            // Digits too large for size_t are a body over the limit (413), not a malformed number.
            if (length->empty() || error != std::errc() || at != end) {
                Refuse(error == std::errc::result_out_of_range ? 413 : 400,
                       error == std::errc::result_out_of_range ? "body over the limit" : "malformed Content-Length");
                return false;
            }
        }
        // Must come before the reserve below, which would otherwise allocate whatever length the
        // client declares.
        if (declared > limits_.maxBodyBytes) {
            Refuse(413, "body over the limit");
            return false;
        }
        mode_ = BodyMode::Length;
        remaining_ = declared;
        request_.body.reserve(declared);
    }
    // Set only when a body is still to come; with a declared length of zero there is nothing to
    // wait for.
    wantsContinue_ = request_.Find("Expect") != nullptr &&
                     (mode_ != BodyMode::Length || remaining_ > 0);
    return true;
}

std::size_t RequestReader::FeedBody(std::string_view data) {
    wantsContinue_ = false;  // the body has started anyway
    switch (mode_) {
        case BodyMode::Length: {
            // Never takes more than is due, so bytes of a following request stay with the caller.
            const std::size_t take = std::min(remaining_, data.size());
            request_.body.append(data.data(), take);
            remaining_ -= take;
            if (remaining_ == 0) state_ = State::Complete;
            return take;
        }
        case BodyMode::ChunkData: {
            const std::size_t take = std::min(remaining_, data.size());
            request_.body.append(data.data(), take);
            remaining_ -= take;
            if (remaining_ == 0) mode_ = BodyMode::ChunkDataEnd;
            return take;
        }
        case BodyMode::ChunkSize:
        case BodyMode::ChunkDataEnd:
        case BodyMode::Trailer:
            break;
    }
    // Line-oriented parts of a chunked body: read up to the next LF.
    const auto newline = data.find('\n');
    const std::size_t take = newline == std::string_view::npos ? data.size() : newline + 1;
    line_.append(data.data(), take);
    if (line_.size() > kMaxChunkLine) {
        Refuse(400, "chunk line too long");
        return take;
    }
    // The partial line stays in line_ until a later piece brings its LF.
    if (newline == std::string_view::npos) return take;
    std::string_view line(line_);
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (mode_ == BodyMode::ChunkDataEnd) {
        if (!line.empty()) Refuse(400, "chunk data longer than its size");
        mode_ = BodyMode::ChunkSize;
    } else if (mode_ == BodyMode::ChunkSize) {
        // Anything after a semicolon is a chunk extension and is ignored: "1A;x=1" gives 26 bytes.
        // A "0x" prefix is malformed, since parsing stops at the x.
        const std::string_view digits = line.substr(0, line.find(';'));
        std::size_t size = 0;
        const std::string_view trimmed = Trim(digits);
        const auto [at, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), size, 16);
        if (trimmed.empty() || at != trimmed.data() + trimmed.size() ||
            (error != std::errc() && error != std::errc::result_out_of_range)) {
            Refuse(400, "malformed chunk size");
        } else if (error == std::errc::result_out_of_range ||
                   size > limits_.maxBodyBytes - request_.body.size()) {
            // Each chunk is checked before its data is read, so the body never exceeds the limit
            // and the subtraction cannot wrap. With a limit of 16384 and 16000 bytes held, a chunk
            // may bring 384 more.
            Refuse(413, "body over the limit");
        } else if (size == 0) {
            mode_ = BodyMode::Trailer;
        } else {
            mode_ = BodyMode::ChunkData;
            remaining_ = size;
        }
    } else {  // trailer lines, counted against the head limit; a blank line ends the body
        // Trailer lines are counted and dropped; they do not reach request_.headers.
        trailerBytes_ += line_.size();
        if (line.empty()) {
            state_ = State::Complete;
        } else if (trailerBytes_ + head_.size() > limits_.maxHeadBytes) {
            Refuse(431, "trailers over the head limit");
        }
    }
    // The next line must start empty, or it would be read joined to this one.
    line_.clear();
    return take;
}
