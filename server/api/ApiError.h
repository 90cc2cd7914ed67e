#pragma once

#include <stdexcept>
#include <string>

#include "api/StatusCode.h"

// A refusal of a request: the status code and a short message for "result_packet".
// Thrown by the decoder and the service, turned into the JSON answer in one place
// (HttpFrontend's answer writer); never leaves the server library.
class ApiError : public std::runtime_error {
public:
    explicit ApiError(StatusCode code) : ApiError(code, std::string(DescribeStatus(code))) {}
    ApiError(StatusCode code, const std::string& message) : std::runtime_error(message), code_(code) {}

    [[nodiscard]] StatusCode Code() const { return code_; }

private:
    StatusCode code_;
};
