// Audio files for the render command: 32-bit float WAV out, the system's
// audio files in (what libsndfile reads on Linux, AudioToolbox on macOS).
// AudioSndfile.cpp and AudioToolboxFiles.cpp are the two implementations.
#pragma once

#include <cstdint>
#include <memory>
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
	struct File;
	std::string shownAs;
	std::unique_ptr<File> file;
	std::vector<float> interleaved;
};

class AudioInput
{
public:
	/** Opens an audio file the system reads; throws host::HostError. */
	explicit AudioInput (const std::string& path);
	~AudioInput ();
	AudioInput (const AudioInput&) = delete;
	AudioInput& operator= (const AudioInput&) = delete;

	int sampleRate () const { return rate; }
	double seconds () const { return rate > 0 ? double (frames) / rate : 0; }
	/** Reads up to `frames` frames as stereo (mono doubled, channels past two ignored); zeros after the end. */
	void read (float* left, float* right, int frames);

private:
	struct File;
	std::unique_ptr<File> file;
	int rate = 0;
	int channels = 0;
	int64_t frames = 0;
	std::vector<float> interleaved;
};

} // namespace tool
