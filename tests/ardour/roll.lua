-- Shared by the recording scripts (loaded with dofile).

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
