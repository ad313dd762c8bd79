-- Builds a session of clicks: one bus makes them, one passes them on dry,
-- one through "Ostrel FX" (open filter, no echoes in the mix), both into the
-- master bus (dry left, effect right), and a track records the master; a
-- fourth bus has the effect's "Long Echo" preset, and a track records it.
-- Saves without recording. arg[1]: the session folder.
AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = arg[1]
assert (create_session (dir, "latency", 48000), "cannot create the session")

local function audio_track (name)
	return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end

-- A bus passes its input on whether or not the transport rolls.
local function audio_bus (name)
	return Session:new_audio_route (2, 2, nil, 1, name, ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
end

-- Where a track's input comes from: another track's output.
local function feed (track, source)
	track:input ():disconnect_all (nil)
	for c = 0, 1 do
		assert (track:input ():audio (c):connect (source:output ():audio (c):name ()) == 0, "cannot connect " .. track:name ())
	end
end

local function record_from (take, source)
	feed (take, source)
	take:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
end

-- One click source feeds both tracks: the same clicks, to the sample.
local source = audio_bus ("clicks")
source:input ():disconnect_all (nil)
assert (source:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (Session, "Ostrel Test Clicks"), 0, nil, true) == 0)
-- Only through the busses below: none of the clicks reaches the master as it is.
source:output ():disconnect_all (nil)
local dry = audio_bus ("dry")
feed (dry, source)
local wet = audio_bus ("wet")
feed (wet, source)
local effect = ARDOUR.LuaAPI.new_plugin (Session, "Ostrel FX", ARDOUR.PluginType.VST3, "")
assert (not effect:isnil (), "Ardour cannot make Ostrel FX")
assert (wet:add_processor_by_index (effect, 0, nil, true) == 0)
-- Cutoff fully open, no echoes in the mix: the clicks pass nearly as they are.
assert (ARDOUR.LuaAPI.set_processor_param (effect, 0, 1.0))
assert (ARDOUR.LuaAPI.set_processor_param (effect, 5, 0.0))
-- Into the master bus, the dry clicks left and the effect's right: Ardour
-- aligns what meets at a bus. A track records the master's output.
local master = Session:master_out ()
for _, route in ipairs ({dry, wet}) do
	route:output ():disconnect_all (nil)
end
assert (dry:output ():audio (0):connect (master:input ():audio (0):name ()) == 0)
assert (wet:output ():audio (1):connect (master:input ():audio (1):name ()) == 0)
record_from (audio_track ("take-master"), master)
-- The effect's echoes ("Long Echo"), recorded on their own: they go on after the clicks end.
local echo = audio_bus ("echo")
feed (echo, source)
local echoes = ARDOUR.LuaAPI.new_plugin (Session, "Ostrel FX", ARDOUR.PluginType.VST3, "Long Echo")
assert (not echoes:isnil (), "Ardour cannot make Ostrel FX with Long Echo")
assert (echo:add_processor_by_index (echoes, 0, nil, true) == 0)
echo:output ():disconnect_all (nil)
record_from (audio_track ("take-echo"), echo)
Session:save_state ("", false, false, false, false, false)
close_session ()
