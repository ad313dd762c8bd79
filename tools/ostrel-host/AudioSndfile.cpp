/*
 * Writes stereo 32-bit float WAV files and reads audio files as a left and a right channel, both
 * through libsndfile. Callers hold separate channels while the library wants them interleaved, so
 * samples pass through the interleaved member, which is sized anew on each call. A writer is
 * opened by its constructor, fed by write() and ended by finish(), which reports errors of
 * closing; after that write() has no file to write to. Failures become host::HostError, worded by
 * soundFileError().
 */
#include "ostrel-host/Audio.h"

#include "ostrel-host/Files.h"

#include "host/Module.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tool {

namespace {

// A file closed when its owner goes, also when the owner's constructor throws.
struct OwnedFile
{
	SNDFILE* handle;
	~OwnedFile ()
	{
		if (handle)
			sf_close (handle);
	}
};

} // namespace

struct WavWriter::File : OwnedFile
{
};

struct AudioInput::File : OwnedFile
{
};

namespace {

/** libsndfile's error as the tool's own words. */
std::string soundFileError (SNDFILE* file)
{
	switch (sf_error (file))
	{
		case SF_ERR_SYSTEM: return systemError (errno);
		case SF_ERR_UNRECOGNISED_FORMAT: return "not an audio file this tool reads";
		case SF_ERR_MALFORMED_FILE: return "the audio file is damaged";
		case SF_ERR_UNSUPPORTED_ENCODING: return "its audio encoding is not one this tool reads";
		default: break;
	}
	return asPartOfSentence (sf_strerror (file));
}

} // namespace

WavWriter::WavWriter (const std::string& path, const std::string& shownAs, int sampleRate) : shownAs (shownAs)
{
	SF_INFO info {};
	info.samplerate = sampleRate;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* handle = sf_open (path.c_str (), SFM_WRITE, &info);
	// A failed open leaves no handle to ask, so the null handle is passed on: libsndfile then
	// reports the error of the last open.
	if (!handle)
		throw host::HostError ("cannot write '" + shownAs + "': " + soundFileError (nullptr));
	file.reset (new File {{handle}});
	// The peak chunk carries a time stamp: without it the same render gives the same file.
	sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WavWriter::~WavWriter () = default;

void WavWriter::write (const float* left, const float* right, int frames)
{
	interleaved.resize (static_cast<size_t> (frames) * 2);
	for (int i = 0; i < frames; ++i)
	{
		interleaved[static_cast<size_t> (2 * i)] = left[i];
		interleaved[static_cast<size_t> (2 * i + 1)] = right[i];
	}
	if (sf_writef_float (file->handle, interleaved.data (), frames) != frames)
		throw host::HostError ("cannot write '" + shownAs + "': " + soundFileError (file->handle));
}

void WavWriter::finish ()
{
	// The file is moved out first, so a second finish() finds nothing to close. The handle is
	// swapped for null before its result is judged, which keeps ~OwnedFile from closing it again
	// when this throws.
	const std::unique_ptr<File> closing = std::move (file);
	// Cleared so that an errno left by some earlier call is not reported as the reason for a
	// failed close.
	errno = 0;
	if (closing && sf_close (std::exchange (closing->handle, nullptr)) != 0)
		throw host::HostError ("cannot write '" + shownAs + "': " + (errno ? systemError (errno) : "the file could not be completed"));
}

AudioInput::AudioInput (const std::string& path)
{
	checkReadable (path, "audio file");
	SF_INFO info {};
	SNDFILE* handle = sf_open (path.c_str (), SFM_READ, &info);
	if (!handle)
		throw host::HostError ("cannot read audio file '" + path + "': " + soundFileError (nullptr));
	file.reset (new File {{handle}});
	if (info.channels < 1 || info.samplerate <= 0)
		throw host::HostError ("audio file '" + path + "' has no channels or no sample rate");
	rate = info.samplerate;
	channels = info.channels;
	frames = info.frames;
}

AudioInput::~AudioInput () = default;

void AudioInput::read (float* left, float* right, int count)
{
	interleaved.assign (static_cast<size_t> (count) * static_cast<size_t> (channels), 0.f);
	const sf_count_t got = sf_readf_float (file->handle, interleaved.data (), count);
	for (int i = 0; i < count; ++i)
	{
		// With 6 channels frame 2 starts at 12: left takes 12, right takes 13 and the other four
		// are dropped. A mono file has no second sample, so both sides get the same one. Frames
		// past the end of the file come out as silence.
		const size_t at = static_cast<size_t> (i) * static_cast<size_t> (channels);
		left[i] = i < got ? interleaved[at] : 0.f;
		right[i] = i < got ? interleaved[at + (channels > 1 ? 1 : 0)] : 0.f;
	}
}

} // namespace tool
