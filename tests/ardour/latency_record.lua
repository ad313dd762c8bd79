-- Reopens the session and records four seconds of the master and the echoes; prints what
-- Ardour knows of the effect's latency before and after. arg[1]: the session folder.

dofile ((debug.getinfo (1, "S").source:match ("^@(.*/)") or "./") .. "roll.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (arg[1], "latency"), "cannot load the session")
local wet = Session:route_by_name ("wet")
assert (not wet:isnil ())
print ("latency", wet:nth_plugin (0):signal_latency ())
for name in ("take-master take-echo"):gmatch ("%S+") do
	Session:route_by_name (name):to_track ():rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
end
Session:maybe_enable_record (false)
sleep (1)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
sleep (0.5)
roll_for (4)
sleep (1)
print ("latency", wet:nth_plugin (0):signal_latency ())
Session:save_state ("", false, false, false, false, false)
close_session ()
