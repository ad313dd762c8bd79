-- Builds a session with the instrument and the effect, records both, sets a
-- rack parameter, chooses one of the effect's presets, and saves. arg[1]: the session folder.

dofile ((debug.getinfo (1, "S").source:match ("^@(.*/)") or "./") .. "roll.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = arg[1]
assert (create_session (dir, "ostrel", 48000), "cannot create the session")

local function audio_track (name)
	return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end

local function record_from (take, source)
	take:input ():disconnect_all (nil)
	for c = 0, 1 do
		assert (take:input ():audio (c):connect (source:output ():audio (c):name ()) == 0, "cannot connect " .. take:name ())
	end
	take:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
end

-- The instrument, played by a note source in front of it.
local info = ARDOUR.LuaAPI.new_plugin_info ("Ostrel", ARDOUR.PluginType.VST3)
assert (not info:isnil (), "Ardour does not know Ostrel")
local synth = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, info, nil, nil, 1, "synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
assert (synth:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (Session, "Ostrel Test Notes"), 0, nil, true) == 0)
local rack = synth:nth_plugin (1)
assert (rack:display_name () == "Ostrel", "the rack is not second: " .. rack:display_name ())
-- Rack parameter 3 (the cutoff) to 15 of 100.
assert (ARDOUR.LuaAPI.set_processor_param (rack, 2, 0.15))

-- The effect on a tone, and the tone alone.
local tone = audio_track ("tone")
tone:input ():disconnect_all (nil)
assert (tone:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (Session, "Ostrel Test Tone"), 0, nil, true) == 0)
local fx = audio_track ("fx")
fx:input ():disconnect_all (nil)
assert (fx:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (Session, "Ostrel Test Tone"), 0, nil, true) == 0)
local effect = ARDOUR.LuaAPI.new_plugin (Session, "Ostrel FX", ARDOUR.PluginType.VST3, "")
assert (not effect:isnil (), "Ardour cannot make Ostrel FX")
assert (fx:add_processor_by_index (effect, 1, nil, true) == 0)
-- Its factory presets, as Ardour knows them (by name: Lua lists no instance's
-- presets); "Dark Drive" chosen.
local fxplugin = effect:to_insert ():plugin (0)
for _, name in ipairs ({"Init", "Slapback", "Long Echo", "Dark Drive", "Not A Preset"}) do
	local preset = fxplugin:preset_by_label (name)
	if preset and preset.valid then
		print ("preset", preset.label, preset.uri, preset.user)
	end
end
local darkDrive = fxplugin:preset_by_label ("Dark Drive")
assert (darkDrive and darkDrive.valid, "Ardour lists no preset Dark Drive")
assert (fxplugin:load_preset (darkDrive), "Ardour cannot load Dark Drive")

record_from (audio_track ("take-synth"), synth)
record_from (audio_track ("take-tone"), tone)
record_from (audio_track ("take-fx"), fx)

Session:maybe_enable_record (false)
sleep (1)
roll_for (4.5)
sleep (1)
print ("cutoff", ARDOUR.LuaAPI.get_processor_param (rack, 2))
Session:save_state ("", false, false, false, false, false)
close_session ()
