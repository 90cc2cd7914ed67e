dofile(os.getenv("QM_LOADTEST_DIR") .. "/common.lua")
wrk.path = "/tournament/get_leaderboard"
local bodies = {}
function init(args)
    math.randomseed(os.time() + tid * 7919)
    for i = 1, 2000 do
        local body = string.format('{"tournamentId":%d,"userId":%d,"range_from":%d}', T, math.random(1, N), math.random(0, N - 50))
        bodies[i] = wrk.format(nil, nil, nil, "params=" .. urlesc(enc(body)))
    end
end
request = function()
    counter = counter + 1
    return bodies[counter % 2000 + 1]
end
