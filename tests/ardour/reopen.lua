-- Reopens the saved session, reads the rack parameter back and records the
-- instrument once more. arg[1]: the session folder.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (arg[1], "ostrel"), "cannot load the session")
local synth = Session:route_by_name ("synth")
assert (not synth:isnil ())
local rack = synth:nth_plugin (1)
print ("cutoff", ARDOUR.LuaAPI.get_processor_param (rack, 2))
for name in ("take-tone take-fx"):gmatch ("%S+") do
	Session:route_by_name (name):to_track ():rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
end
Session:maybe_enable_record (false)
sleep (1)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
sleep (0.5)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (4.5)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
Session:save_state ("", false, false, false, false, false)
close_session ()
