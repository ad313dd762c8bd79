-- Reopens the saved session, reads the rack parameter back, sets the effect
-- to another preset and records the instrument and the effect once more. arg[1]: the session folder.

dofile ((debug.getinfo (1, "S").source:match ("^@(.*/)") or "./") .. "roll.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (arg[1], "ostrel"), "cannot load the session")
local synth = Session:route_by_name ("synth")
assert (not synth:isnil ())
local rack = synth:nth_plugin (1)
print ("cutoff", ARDOUR.LuaAPI.get_processor_param (rack, 2))
Session:route_by_name ("take-tone"):to_track ():rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
-- The effect back to its "Init" preset, recorded again.
local fxplugin = Session:route_by_name ("fx"):nth_plugin (1):to_insert ():plugin (0)
print ("last preset", fxplugin:last_preset ().label)
local init = fxplugin:preset_by_label ("Init")
assert (init and init.valid, "Ardour lists no preset Init")
assert (fxplugin:load_preset (init), "Ardour cannot load Init")
Session:maybe_enable_record (false)
sleep (1)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
sleep (0.5)
roll_for (4.5)
sleep (1)
Session:save_state ("", false, false, false, false, false)
close_session ()
