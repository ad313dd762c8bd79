// Audio files for the render command: 32-bit float WAV out, anything libsndfile reads in.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace tool {

class WavWriter
{
public:
	/** Opens `path` for stereo 32-bit float WAV; throws host::HostError. */
	WavWriter (const std::string& path, int sampleRate);
	~WavWriter ();
	WavWriter (const WavWriter&) = delete;
	WavWriter& operator= (const WavWriter&) = delete;

	void write (const float* left, const float* right, int frames);
	const std::string& path () const { return filePath; }

private:
	std::string filePath;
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
