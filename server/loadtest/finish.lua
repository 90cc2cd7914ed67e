dofile(os.getenv("QM_LOADTEST_DIR") .. "/common.lua")
wrk.path = "/tournament/finish_tournament"
local bodies = {}
local M = tonumber(os.getenv("QM_M") or "30000")
function init(args)
    math.randomseed(os.time() + tid * 7919)
    for i = 1, M do
        local score = 1400000000 - i * 64 - tid
        local user = math.random(0, math.floor(N / 8) - 1) * 8 + tid + 1
        local body = string.format('{"tournamentId":%d,"userId":%d,"score":%d}', T, user, score)
        bodies[i] = wrk.format(nil, nil, nil, "params=" .. urlesc(enc(body)))
    end
end
request = function()
    counter = counter + 1
    return bodies[(counter - 1) % M + 1]
end
