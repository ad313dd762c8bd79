-- Opens a restore-test session whose racks' units go away a while after
-- they came (the test sets OSTREL_TEST_UNIT_ENDS), waits until they are
-- back, sets rack parameter 2 of every instance as a user would ("set2
-- <route> <value>"), and saves.
-- arg[1]: the session folder; arg[2]: seconds until the units are back.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (arg[1], "restore"), "cannot load the session")
sleep (tonumber (arg[2]))
local i = 0
for route in Session:get_routes ():iter () do
	local plugin = route:nth_plugin (0)
	if not plugin:isnil () then
		i = i + 1
		local value = 0.50 + i / 100
		assert (ARDOUR.LuaAPI.set_processor_param (plugin, 1, value))
		print ("set2\t" .. route:name () .. "\t" .. value)
	end
end
-- Let the host pass the new values to the rack before saving.
sleep (1)
Session:save_state ("", false, false, false, false, false)
close_session ()
