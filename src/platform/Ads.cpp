/*
 * Maps ad enums to fixed names; the views point at string literals, so they stay valid for the
 * whole run.
 */
#include "platform/Ads.h"

namespace platform {

std::string_view AdLoadErrorName(AdLoadError error) {
    switch (error) {
        case AdLoadError::NoFill: return "NoFill";
        case AdLoadError::NetworkError: return "NetworkError";
        case AdLoadError::Timeout: return "Timeout";
        case AdLoadError::InvalidRequest: return "InvalidRequest";
        // Breaks to the final return, which also names a value outside the enum.
        case AdLoadError::InternalError: break;
    }
    return "InternalError";
}

std::string_view AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return "Banner";
        case AdFormat::Interstitial: return "Interstitial";
        // Shares the fallback below in the same way.
        case AdFormat::Rewarded: break;
    }
    return "Rewarded";
}

}  // namespace platform
