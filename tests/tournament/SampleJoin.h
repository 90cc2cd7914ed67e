#pragma once

#include <string_view>

#include "tournament/TournamentRequests.h"

namespace tournament {

// The join fields of a typical desktop player, for tests and benchmarks of the wire.
inline JoinRequestFields SampleJoin(std::string_view platformDeviceId = "6F9619FF-8B86-D011-B42D-00C04FC964FF") {
    JoinRequestFields f;
    f.level = 120;
    f.country = "de";
    f.avatar = 17;
    f.deviceId = NormaliseDeviceId(platformDeviceId);
    f.deviceModel = "Desktop PC";
    f.platform = "Linux";
    f.deviceOs = "Linux 6.1.0-13-amd64 x86_64";
    f.osVersion = "6.1.0";
    f.language = "English";
    f.bundleId = "com.quillmere.game";
    f.appVersion = "1.0.0";
    return f;
}

}  // namespace tournament
