-- Builds a session for the restore tests and saves it.
-- arg[1]: the session folder; arg[2]: "classes" (one instance of each of the
-- four classes) or a number n (n instances of "Ostrel", one track each).
-- Each instance gets its own value of rack parameter 1, printed as
-- "set <route> <value>".
AudioEngine:set_backend ("None (Dummy)", "", "")
local dir, what = arg[1], arg[2]
assert (create_session (dir, "restore", 48000), "cannot create the session")

local function instrument_tracks (class, count, name)
	local info = ARDOUR.LuaAPI.new_plugin_info (class, ARDOUR.PluginType.VST3)
	assert (not info:isnil (), "Ardour does not know " .. class)
	return Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		true, info, nil, nil, count, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end

local function effect_track (class, name)
	local track = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local effect = ARDOUR.LuaAPI.new_plugin (Session, class, ARDOUR.PluginType.VST3, "")
	assert (not effect:isnil (), "Ardour cannot make " .. class)
	assert (track:add_processor_by_index (effect, 0, nil, true) == 0)
	return track
end

local routes = {}
if what == "classes" then
	for t in instrument_tracks ("Ostrel", 1, "Ostrel"):iter () do table.insert (routes, t) end
	for t in instrument_tracks ("Ostrel 16ch", 1, "Ostrel 16ch"):iter () do table.insert (routes, t) end
	table.insert (routes, effect_track ("Ostrel FX", "Ostrel FX"))
	table.insert (routes, effect_track ("Ostrel FX 16ch", "Ostrel FX 16ch"))
else
	for t in instrument_tracks ("Ostrel", tonumber (what), "many"):iter () do table.insert (routes, t) end
end

for i, route in ipairs (routes) do
	local plugin = route:nth_plugin (0)
	assert (not plugin:isnil (), "no plug-in on " .. route:name ())
	local value = 0.30 + i / 100
	assert (ARDOUR.LuaAPI.set_processor_param (plugin, 0, value))
	print ("set\t" .. route:name () .. "\t" .. value)
end
-- Let the host pass the new values to the rack before saving.
sleep (1)
Session:save_state ("", false, false, false, false, false)
close_session ()
