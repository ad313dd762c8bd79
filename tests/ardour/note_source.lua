ardour {
	["type"] = "dsp",
	name = "Ostrel Test Notes",
	category = "Utility",
	license = "GPL-3.0-or-later",
	author = "Ostrel tests",
	description = [[Plays A4 (440 Hz) for 0.42 s every half second, eight times, from the start of the transport.]]
}

function dsp_ioconfig ()
	return { { midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

local position = 0

function dsp_init (rate)
	position = 0
end

function dsp_run (_, _, n_samples)
	local m = 1
	local period = 24000
	for t = 1, n_samples do
		local at = position + t - 1
		if at < 8 * period then
			if at % period == 0 then
				midiout[m] = { time = t, data = { 0x90, 69, 100 } }
				m = m + 1
			elseif at % period == 20000 then
				midiout[m] = { time = t, data = { 0x80, 69, 0 } }
				m = m + 1
			end
		end
	end
	position = position + n_samples
end
