ardour {
	["type"] = "dsp",
	name = "Ostrel Test Tone",
	category = "Utility",
	license = "GPL-3.0-or-later",
	author = "Ostrel tests",
	description = [[A 220 Hz sine at half scale on both channels, replacing the input.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 }, }
end

local phase = 0
local step = 0

function dsp_init (rate)
	step = 2 * math.pi * 220 / rate
end

function dsp_run (ins, outs, n_samples)
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	for i = 1, n_samples do
		local v = 0.5 * math.sin (phase)
		left[i] = v
		right[i] = v
		phase = phase + step
		if phase > 2 * math.pi then phase = phase - 2 * math.pi end
	end
end
