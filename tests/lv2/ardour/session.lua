-- Ardour, headless (ardour7-lua, the "None (Dummy)" backend), driven by the host tests through
-- the environment:
--   RY_MODE=create  a new session RY_DIR/RY_NAME at RY_RATE Hz: the tempo RY_TEMPO from bar 1
--                   (and RY_TEMPO2 from bar 9 when set), one MIDI track named "Beat" with the
--                   plugin RY_URI as its instrument, given the preset labelled RY_PRESET; saved
--   RY_MODE=open    the session RY_DIR/RY_NAME as saved
-- then, either way, the first RY_BARS bars exported through the export preset RY_EXPORT_PRESET
-- to RY_EXPORT_DIR/RY_EXPORT_NAME.wav, with the engine's buffer at RY_BUFFER frames.
-- Prints "bar9 <frame>" (where the host puts bar 9), "saved" when a new session is saved (before
-- its export), "export <file>" when the export is written, or "stopped" after the loop run.

local function env(name, default)
  local v = os.getenv(name)
  if v == nil or v == "" then
    if default == nil then error("missing " .. name) end
    return default
  end
  return v
end

local mode = env("RY_MODE")
local dir, name = env("RY_DIR"), env("RY_NAME")
local rate = tonumber(env("RY_RATE", "48000"))
local buffer = tonumber(env("RY_BUFFER", "256"))

-- The loop run plays in real time through the JACK server the tests started; the others export
-- in freewheel on the Dummy backend.
local backend
if mode == "loop" then
  backend = AudioEngine:set_backend("JACK", "", "")
  assert(backend, "no JACK backend")
else
  backend = AudioEngine:set_backend("None (Dummy)", "", "")
  assert(backend, "no Dummy backend")
  backend:set_buffer_size(buffer)
end

local session
if mode == "create" then
  session = create_session(dir, name, rate)
else
  session = load_session(dir, name)
end
assert(session, "the session could not be " .. (mode == "create" and "created" or "opened"))
assert(session:nominal_sample_rate() == rate,
  "the session runs at " .. session:nominal_sample_rate() .. " Hz, not " .. rate)
assert(mode == "loop" or backend:buffer_size() == buffer,
  "the engine runs " .. backend:buffer_size() .. " frames")

local beats_per_bar = 4
if mode == "create" then
  local uri = env("RY_URI")
  local info = ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2)
  assert(not info:isnil(), "Ardour does not know the plugin " .. uri)
  local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
  local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
  -- Not strict I/O: with it, Ardour 7.3 headless now and then registers the track's first output
  -- twice and gives up ("Port already exists").
  local tracks = session:new_midi_track(midi, stereo, false, info, nil, nil, 1, "Beat",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, true)
  local track
  for t in tracks:iter() do track = t end
  assert(track, "no MIDI track was added")
  local insert = track:nth_plugin(0):to_insert()
  assert(not insert:isnil(), "the track has no instrument")
  local plugin = insert:plugin(0)
  local label = env("RY_PRESET", "")
  if label ~= "" then
    local preset = plugin:preset_by_label(label)
    assert(preset, "the plugin offers no preset labelled " .. label)
    -- A plugin's state is restored while it does not run (it does not declare a thread-safe
    -- restore); the engine takes the deactivation at its next cycle.
    insert:deactivate()
    ARDOUR.LuaAPI.usleep(200000)
    assert(plugin:load_preset(preset), "the preset " .. label .. " did not load")
    insert:activate()
  end

  -- The tempo map after the track: Ardour 7.3 fails to add a track's ports after the map was
  -- edited in the same headless run.
  local map = Temporal.TempoMap.fetch_writable()
  local tempo = tonumber(env("RY_TEMPO"))
  map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
  local tempo2 = tonumber(env("RY_TEMPO2", "0"))
  if tempo2 > 0 then
    map:set_tempo(Temporal.Tempo(tempo2, tempo2, 4),
      Temporal.timepos_t.from_ticks(Temporal.ticks_per_beat * beats_per_bar * 8))
  end
  Temporal.TempoMap.update(map)
  -- Bars 3-4 as a range, which the loop run turns into the loop (Ardour 7.3's Lua cannot make a
  -- loop range itself); a range marker changes nothing in an export.
  session:locations():add_range(Temporal.timepos_t.from_ticks(Temporal.ticks_per_beat * 4 * 2),
    Temporal.timepos_t.from_ticks(Temporal.ticks_per_beat * 4 * 4))
end

local function frame_of_bar(bar)
  return Temporal.timepos_t.from_ticks(Temporal.ticks_per_beat * beats_per_bar * (bar - 1)):samples()
end
print("bar9 " .. frame_of_bar(9))
print("range 0 " .. frame_of_bar(tonumber(env("RY_BARS", "16")) + 1))

-- The plugin reads its beat in its worker: let it finish before the export's first cycle.
ARDOUR.LuaAPI.usleep(1000000)

if mode == "create" then
  assert(session:save_state("", false, false, false, false, false) == 0, "the session was not saved")
  print("saved")
end

if mode == "loop" then
  local loop = session:locations():auto_loop_location()
  assert(loop, "the session has no loop range")
  print("loop " .. loop:start():samples() .. " " .. loop:_end():samples())
  local master = session:master_out():output()
  assert(master:audio(0):connect(env("RY_RECORD_LEFT")) == 0, "cannot connect the master's left")
  assert(master:audio(1):connect(env("RY_RECORD_RIGHT")) == 0, "cannot connect the master's right")
  session:request_play_loop(true, true)
  session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  print("rolling")
  sleep(tonumber(env("RY_SECONDS")))
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1)
  print("stopped")
  close_session()
  print("closed")
  return
end

local bars = tonumber(env("RY_BARS", "16"))
local export = session:simple_export()
assert(export:set_preset(env("RY_EXPORT_PRESET")), "no export preset " .. env("RY_EXPORT_PRESET"))
export:set_folder(env("RY_EXPORT_DIR"))
export:set_name(env("RY_EXPORT_NAME"))
export:set_range(0, frame_of_bar(bars + 1))
assert(export:run_export(), "the export failed")
print("export " .. env("RY_EXPORT_DIR") .. "/" .. env("RY_EXPORT_NAME") .. ".wav")

-- Ardour 7.3 may crash on its way out of a headless run; everything that counts is done.
close_session()
print("closed")
