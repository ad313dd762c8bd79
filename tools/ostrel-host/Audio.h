// Audio files for the render command: 32-bit float WAV out, anything libsndfile reads in.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace tool {

class WavWriter
{
public:
	/** Opens `path` for stereo 32-bit float WAV, named `shownAs` in messages;
	    throws host::HostError. */
	WavWriter (const std::string& path, const std::string& shownAs, int sampleRate);
	~WavWriter ();
	WavWriter (const WavWriter&) = delete;
	WavWriter& operator= (const WavWriter&) = delete;

	/** Throws host::HostError when the frames cannot all be written (a full disk). */
	void write (const float* left, const float* right, int frames);
	/** Completes the file (its header gives the length written); throws host::HostError. */
	void finish ();
	const std::string& name () const { return shownAs; }

private:
	std::string shownAs;
	SNDFILE* file = nullptr;
	std::vector<float> interleaved;
};

class AudioInput
{
public:
	/** Opens an audio file libsndfile reads; throws host::HostError. */
	explicit AudioInput (const std::string& path);
	~AudioInput ();
	AudioInput (const AudioInput&) = delete;
	AudioInput& operator= (const AudioInput&) = delete;

	int sampleRate () const { return info.samplerate; }
	double seconds () const { return info.samplerate > 0 ? double (info.frames) / info.samplerate : 0; }
	/** Reads up to `frames` frames as stereo (mono doubled, channels past two ignored); zeros after the end. */
	void read (float* left, float* right, int frames);

private:
	SNDFILE* file = nullptr;
	SF_INFO info {};
	std::vector<float> interleaved;
};

} // namespace tool
