-- Reopens the session and records four seconds of the master and the echoes; prints what
-- Ardour knows of the effect's latency before and after. arg[1]: the session folder.

-- Rolls until the transport has passed `seconds` of session time: on a busy
-- machine the Dummy backend runs slower than the clock, and a fixed sleep
-- records too little. Gives up after four times as long.
function roll_for (seconds)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local want = seconds * Session:nominal_sample_rate ()
	local waited = 0
	repeat
		sleep (0.25)
		waited = waited + 0.25
	until Session:transport_sample () >= want or waited >= 4 * seconds
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
end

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
