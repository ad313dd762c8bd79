ardour {
	["type"] = "dsp",
	name = "Ostrel Test Clicks",
	category = "Utility",
	license = "GPL-3.0-or-later",
	author = "Ostrel tests",
	description = [[A one-sample click at half scale every quarter second for the first two seconds the transport rolls, on both channels, replacing the input.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 }, }
end

local period = 12000
local position = 0

function dsp_init (rate)
	period = math.floor (rate / 4)
end

function dsp_run (ins, outs, n_samples)
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	local rolling = Session:transport_rolling ()
	for i = 1, n_samples do
		local v = 0
		if rolling then
			if position % period == 0 and position < 8 * period then v = 0.5 end
			position = position + 1
		end
		left[i] = v
		right[i] = v
	end
end
