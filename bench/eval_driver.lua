-- Runs the Lua chunk that bench/gen_tables.py --lua writes on the elements of
-- a CSV file, as tabkit eval runs the pen table of the same blocks, and
-- prints what each element's run assigned on one line:
--
--     lua5.4 bench/eval_driver.lua CHUNK.lua E.csv
--
-- A line holds KEY=VALUE words in the order of FIELDS below, separated by
-- blanks, for the fields the run set: an int or a distance as a whole
-- number, a string in single quotes, a series as (v1,v2,...) with each
-- value in %.17g. bench/eval_oracle.py writes tabkit eval's JSON in the same
-- form. The CSV file is the generator's: a header row of variable names and
-- plain values without quotes or commas in them.

local chunk_path, csv_path = arg[1], arg[2]
if not chunk_path or not csv_path then
  io.stderr:write("usage: lua5.4 eval_driver.lua CHUNK.lua E.csv\n")
  os.exit(2)
end
local chunk = assert(loadfile(chunk_path))

-- The working-unit factors the table is compiled with (tabkit eval's defaults).
local SU_PER_MU, PU_PER_SU = 10, 10

-- The fields of t in print order, and how each is written.
local FIELDS = {
  "color", "color:string", "color:series", "style", "style:string", "style:series",
  "weight", "characters", "pattern", "priority", "size", "font", "ignore_element",
}

-- How each column is read: as an int, a distance or a string.
local COLUMN_TYPES = {
  level = "int", type = "int", class = "int", color = "int", weight = "int",
  characters = "string", size = "wu",
}

-- master:sub:positional as a whole number of positional units.
local function distance(text)
  local mu, su, pu = text:match("^(%d*):?(%d*):?(%d*)$")
  assert(mu, "not a distance: " .. text)
  return (tonumber(mu) or 0) * SU_PER_MU * PU_PER_SU + (tonumber(su) or 0) * PU_PER_SU + (tonumber(pu) or 0)
end

local function value_text(v)
  local kind = type(v)
  if kind == "string" then
    return "'" .. v .. "'"
  elseif kind == "table" then
    local parts = {}
    for i = 1, #v do parts[i] = string.format("%.17g", v[i]) end
    return "(" .. table.concat(parts, ",") .. ")"
  elseif math.type(v) == "integer" then
    return tostring(v)
  end
  return string.format("%.17g", v)
end

local file = assert(io.open(csv_path, "r"))
local header = file:read("l")
local names, readers = {}, {}
for name in header:gmatch("[^,]+") do
  local column_type = assert(COLUMN_TYPES[name], "no such column: " .. name)
  names[#names + 1] = name
  if column_type == "int" then
    readers[#readers + 1] = math.tointeger
  elseif column_type == "wu" then
    readers[#readers + 1] = distance
  else
    readers[#readers + 1] = function(text) return text end
  end
end

local out = io.stdout
local words = {}
for line in file:lines() do
  local e, k = {}, 0
  for field in line:gmatch("[^,]*") do
    k = k + 1
    e[names[k]] = readers[k](field)
  end
  local t = chunk(e, {})
  local n = 0
  for i = 1, #FIELDS do
    local key = FIELDS[i]
    local v = t[key]
    if v ~= nil then
      n = n + 1
      words[n] = key .. "=" .. value_text(v)
    end
  end
  out:write(table.concat(words, " ", 1, n), "\n")
end
file:close()
