-- wrk script: every request a different valid submission, scrambled as the
-- game scrambles it, so each one is stored (none is a duplicate).
-- ALPHABET, KEY and RUN (one character, distinct per run) come from the environment.
local alphabet = os.getenv("ALPHABET")
local key = os.getenv("KEY")
local run = os.getenv("RUN") or "a"
local digits = "0123456789abcdefghijklmnopqrstuvwxyz"
local threads = 0
local counter = 0

local function scramble(text)
  local out = {}
  for i = 1, #text do
    local c = text:sub(i, i)
    local p = alphabet:find(c, 1, true)
    if p then
      local q = alphabet:find(key:sub((i - 1) % #key + 1, (i - 1) % #key + 1), 1, true)
      c = alphabet:sub((p - 1 + q - 1) % #alphabet + 1, (p - 1 + q - 1) % #alphabet + 1)
    end
    out[#out + 1] = c
  end
  return table.concat(out)
end

local function encode(text)
  return (text:gsub(".", function(c)
    if alphabet:find(c, 1, true) then return c end
    return string.format("%%%02X", c:byte())
  end))
end

local function base36(n)
  local s = ""
  repeat
    local d = n % 36
    s = digits:sub(d + 1, d + 1) .. s
    n = math.floor(n / 36)
  until n == 0
  return s
end

function setup(thread)
  thread:set("id", threads)
  threads = threads + 1
end

function request()
  counter = counter + 1
  local name = run .. base36(id) .. "x" .. base36(counter)
  local score = tostring(counter * 7 + id)
  local path = "/dascoresbossdascores.php?name=" .. encode(scramble(name)) ..
               "&score=" .. encode(scramble(score)) .. "&level=" .. (counter % 3)
  return wrk.format("GET", path)
end
