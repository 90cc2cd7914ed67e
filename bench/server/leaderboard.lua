-- wrk script: get_leaderboard pages at random positions for random seeded players, in
-- the game's wire format. A cross-check of server_load's read figures with another
-- client. The players are server_load's population (same count and seed).
--
--   wrk -t4 -c64 -d10s --latency -s bench/server/leaderboard.lua http://127.0.0.1:18190 -- PLAYERS TOURNAMENT [SEED]
local bit = require("bit")

local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local players, tournament, multiplier
local threads = {}
failed = 0

local function base64(s)
  local out = {}
  for i = 1, #s, 3 do
    local a, b, c = s:byte(i, i + 2)
    local v = bit.bor(bit.lshift(a, 16), bit.lshift(b or 0, 8), c or 0)
    local function at(shift) local k = bit.band(bit.rshift(v, shift), 63) + 1 return alphabet:sub(k, k) end
    out[#out + 1] = at(18) .. at(12) .. (b and at(6) or "=") .. (c and at(0) or "=")
  end
  return table.concat(out)
end

local function urlencode(s)
  return (s:gsub("[+/=]", { ["+"] = "%2B", ["/"] = "%2F", ["="] = "%3D" }))
end

-- Player i's userId, as LoadPopulation::UserId computes it.
local function userId(i)
  return ((i + 1) * multiplier) % 2147483648
end

function setup(thread)
  thread:set("id", #threads + 1)
  threads[#threads + 1] = thread
end

function init(args)
  players = tonumber(args[1] or "100000")
  tournament = tonumber(args[2] or "1")
  multiplier = 0x2545F491 + 2 * tonumber(args[3] or "1")
  math.randomseed(os.time() + id)
end

function request()
  local from = math.random(0, players - 1)
  local json = string.format('{"tournamentId":%d,"userId":%d,"range_from":%d}', tournament,
                             userId(math.random(0, players - 1)), from)
  return wrk.format("POST", "/tournament/get_leaderboard",
                    { ["Content-Type"] = "application/x-www-form-urlencoded" },
                    "params=" .. urlencode(base64(json)))
end

function response(status, headers, body)
  if status ~= 200 or not body:find('"status":0', 1, true) then failed = failed + 1 end
end

function done(summary, latency, requests)
  local bad = 0
  for _, thread in ipairs(threads) do bad = bad + thread:get("failed") end
  io.write(string.format("get_leaderboard via wrk: %d requests, %.0f req/s, p50 %.2f ms, p99 %.2f ms, failed %d\n",
                         summary.requests, summary.requests / (summary.duration / 1e6),
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000, bad))
end
