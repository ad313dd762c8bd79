// The render command's audio files on macOS, through AudioToolbox's
// extended audio files: WAV written as libsndfile writes it on Linux
// (stereo 32-bit float), anything the system reads read.
#include "ostrel-host/Audio.h"

#include "ostrel-host/Files.h"

#include "host/Module.h"

#include <AudioToolbox/ExtendedAudioFile.h>

#include <algorithm>
#include <utility>

namespace tool {

namespace {

// A file disposed of when its owner goes, also when the owner's constructor throws.
struct OwnedFile
{
	// Null once finish() has disposed of the file itself; the destructor then leaves it alone.
	ExtAudioFileRef handle;
	~OwnedFile ()
	{
		if (handle)
			ExtAudioFileDispose (handle);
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

/** AudioToolbox's status as the tool's own words. */
std::string audioFileError (OSStatus status)
{
	switch (status)
	{
		case kAudioFileUnsupportedFileTypeError: return "not an audio file this tool reads";
		case kAudioFileInvalidFileError:
		case kAudioFileEndOfFileError: return "the audio file is damaged";
		case kAudioFileUnsupportedDataFormatError: return "its audio encoding is not one this tool reads";
		case kAudioFilePermissionsError: return "permission denied";
		case -43: return "no such file or directory"; // fnfErr
		default: break;
	}
	// A status without words of its own is shown as its number, so the user still has something to
	// look up.
	return "the system's audio files answered status " + std::to_string (status);
}

// The caller owns the URL and must release it. It is null when the path cannot be made into one,
// so the result is checked before use. The last argument says that the path is not a directory.
CFURLRef fileURL (const std::string& path)
{
	return CFURLCreateFromFileSystemRepresentation (kCFAllocatorDefault, reinterpret_cast<const UInt8*> (path.c_str ()),
	                                               static_cast<CFIndex> (path.size ()), false);
}

/** Interleaved 32-bit float at `rate` with `channels` channels. */
AudioStreamBasicDescription floatFormat (double rate, UInt32 channels)
{
	// Uncompressed PCM has one frame to a packet, so both byte counts are the same: 4 bytes for
	// each channel, 8 for stereo. The two must agree with the channel count, or the format
	// contradicts itself.
	AudioStreamBasicDescription format {};
	format.mSampleRate = rate;
	format.mFormatID = kAudioFormatLinearPCM;
	format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
	format.mBitsPerChannel = 32;
	format.mChannelsPerFrame = channels;
	format.mFramesPerPacket = 1;
	format.mBytesPerFrame = 4 * channels;
	format.mBytesPerPacket = 4 * channels;
	return format;
}

} // namespace

WavWriter::WavWriter (const std::string& path, const std::string& shownAs, int sampleRate) : shownAs (shownAs)
{
	// One description serves twice, as the format in the file and as the layout write() hands
	// over, so the samples need no conversion on their way.
	const AudioStreamBasicDescription format = floatFormat (sampleRate, 2);
	CFURLRef url = fileURL (path);
	ExtAudioFileRef handle = nullptr;
	// Without a URL the status is set by hand, so that one check below covers both ways to fail.
	// An existing file at the path is erased.
	const OSStatus status = url ? ExtAudioFileCreateWithURL (url, kAudioFileWAVEType, &format, nullptr,
	                                                         kAudioFileFlags_EraseFile, &handle)
	                            : kAudioFileInvalidFileError;
	// Released before the status is looked at, so the throw below does not leak it.
	if (url)
		CFRelease (url);
	if (status != noErr || !handle)
		throw host::HostError ("cannot write '" + shownAs + "': " + audioFileError (status));
	// From here the handle has an owner: whatever leaves this object, by finish() or by its
	// destructor, disposes of it.
	file.reset (new File {{handle}});
	ExtAudioFileSetProperty (handle, kExtAudioFileProperty_ClientDataFormat, sizeof format, &format);
}

WavWriter::~WavWriter () = default;

void WavWriter::write (const float* left, const float* right, int frames)
{
	// Left and right alternate: frame 3 lands at 6 and 7.
	interleaved.resize (static_cast<size_t> (frames) * 2);
	for (int i = 0; i < frames; ++i)
	{
		interleaved[static_cast<size_t> (2 * i)] = left[i];
		interleaved[static_cast<size_t> (2 * i + 1)] = right[i];
	}
	AudioBufferList buffers {};
	buffers.mNumberBuffers = 1;
	// Interleaved audio is one buffer of two channels, not two buffers. Its size is in bytes: 512
	// frames are 1024 floats, so 4096 bytes.
	buffers.mBuffers[0] = {2, static_cast<UInt32> (interleaved.size () * sizeof (float)), interleaved.data ()};
	const OSStatus status = ExtAudioFileWrite (file->handle, static_cast<UInt32> (frames), &buffers);
	if (status != noErr)
		throw host::HostError ("cannot write '" + shownAs + "': " + audioFileError (status));
}

void WavWriter::finish ()
{
	// Disposing completes the file, so its status is the last chance to learn of a failed write.
	// Moving the file out makes a second call do nothing, and the null left in the handle keeps
	// ~OwnedFile from disposing twice.
	const std::unique_ptr<File> closing = std::move (file);
	const OSStatus status = closing ? ExtAudioFileDispose (std::exchange (closing->handle, nullptr)) : noErr;
	if (status != noErr)
		throw host::HostError ("cannot write '" + shownAs + "': " + audioFileError (status));
}

AudioInput::AudioInput (const std::string& path)
{
	checkReadable (path, "audio file");
	CFURLRef url = fileURL (path);
	ExtAudioFileRef handle = nullptr;
	const OSStatus status = url ? ExtAudioFileOpenURL (url, &handle) : kAudioFileInvalidFileError;
	if (url)
		CFRelease (url);
	if (status != noErr || !handle)
		throw host::HostError ("cannot read audio file '" + path + "': " + audioFileError (status));
	// Owned before the properties are read, as each check below may throw with the file open.
	file.reset (new File {{handle}});

	AudioStreamBasicDescription format {};
	// The sizes go in as the room available and come back as the bytes filled in, hence variables
	// instead of constants.
	UInt32 size = sizeof format;
	SInt64 length = 0;
	UInt32 lengthSize = sizeof length;
	if (ExtAudioFileGetProperty (handle, kExtAudioFileProperty_FileDataFormat, &size, &format) != noErr ||
	    ExtAudioFileGetProperty (handle, kExtAudioFileProperty_FileLengthFrames, &lengthSize, &length) != noErr ||
	    format.mChannelsPerFrame < 1 || format.mSampleRate <= 0)
		throw host::HostError ("audio file '" + path + "' has no channels or no sample rate");
	// The file's own rate and channels, as float: the system converts the encoding, nothing else.
	const AudioStreamBasicDescription client = floatFormat (format.mSampleRate, format.mChannelsPerFrame);
	// This fails when the system has no way to turn the file's encoding into float, so an
	// unreadable encoding is refused here and not in the middle of a render.
	if (ExtAudioFileSetProperty (handle, kExtAudioFileProperty_ClientDataFormat, sizeof client, &client) != noErr)
		throw host::HostError ("cannot read audio file '" + path + "': its audio encoding is not one this tool reads");
	rate = static_cast<int> (format.mSampleRate);
	channels = static_cast<int> (format.mChannelsPerFrame);
	frames = length;
}

AudioInput::~AudioInput () = default;

void AudioInput::read (float* left, float* right, int count)
{
	interleaved.assign (static_cast<size_t> (count) * static_cast<size_t> (channels), 0.f);
	UInt32 got = 0;
	// One call may give fewer frames than asked for, so reading goes on until the count is
	// reached, a call gives none or one fails. The buffer starts as zeros and got counts the
	// frames that are real.
	while (got < static_cast<UInt32> (count))
	{
		AudioBufferList buffers {};
		buffers.mNumberBuffers = 1;
		// Each turn describes only the space still empty. With 512 stereo frames wanted and 200
		// there, it offers 312 frames, 2496 bytes, starting at float 400.
		buffers.mBuffers[0] = {static_cast<UInt32> (channels),
		                       static_cast<UInt32> ((static_cast<UInt32> (count) - got) * static_cast<UInt32> (channels) * sizeof (float)),
		                       interleaved.data () + static_cast<size_t> (got) * static_cast<size_t> (channels)};
		// Frames wanted on the way in, frames delivered on the way out, so it is set again each
		// turn.
		UInt32 asked = static_cast<UInt32> (count) - got;
		if (ExtAudioFileRead (file->handle, &asked, &buffers) != noErr || asked == 0)
			break;
		got += asked;
	}
	for (int i = 0; i < count; ++i)
	{
		// The first two channels are used and further ones skipped; a mono file feeds both sides
		// from its single channel.
		const size_t at = static_cast<size_t> (i) * static_cast<size_t> (channels);
		left[i] = static_cast<UInt32> (i) < got ? interleaved[at] : 0.f;
		right[i] = static_cast<UInt32> (i) < got ? interleaved[at + (channels > 1 ? 1 : 0)] : 0.f;
	}
}

} // namespace tool
