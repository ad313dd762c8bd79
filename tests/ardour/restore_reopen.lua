-- Reopens a restore-test session, reads rack parameter 1 of every instance
-- at once ("first <route> <value>"), lets every rack arrive, saves, and reads
-- them again ("later <route> <value>"), and parameter 2 then ("second <route> <value>").
-- arg[1]: the session folder; arg[2]: seconds to wait before saving.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (arg[1], "restore"), "cannot load the session")
for route in Session:get_routes ():iter () do
	local plugin = route:nth_plugin (0)
	if not plugin:isnil () then
		print ("first\t" .. route:name () .. "\t" .. ARDOUR.LuaAPI.get_processor_param (plugin, 0))
	end
end
sleep (tonumber (arg[2]))
Session:save_state ("", false, false, false, false, false)
-- Saving asked every plug-in for its state: a call after which it may tell
-- Ardour what its rack arrived with. What Ardour reads then ("later ...").
sleep (0.5)
for route in Session:get_routes ():iter () do
	local plugin = route:nth_plugin (0)
	if not plugin:isnil () then
		print ("later\t" .. route:name () .. "\t" .. ARDOUR.LuaAPI.get_processor_param (plugin, 0))
		print ("second\t" .. route:name () .. "\t" .. ARDOUR.LuaAPI.get_processor_param (plugin, 1))
	end
end
close_session ()
