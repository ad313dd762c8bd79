// The parameter identifiers the host, the rack and the render path share.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace tavok {

// Ids 1 to 32 are the rack's own parameter addresses.
constexpr Steinberg::int32 kFirstRackParameterId = 1;
constexpr Steinberg::int32 kRackParameterCount = 32;

// Ids 1000 + channel * 130 + controller stand for MIDI controllers: 0 to 127 are
// control changes, 128 channel aftertouch, 129 pitch bend.
constexpr Steinberg::int32 kFirstMIDIParameterId = 1000;
constexpr Steinberg::int32 kMIDIChannelCount = 16;
constexpr Steinberg::int32 kMIDIControllersPerChannel = 130;
constexpr Steinberg::int32 kMIDIParameterCount = kMIDIChannelCount * kMIDIControllersPerChannel;
constexpr Steinberg::int32 kLastMIDIParameterId = kFirstMIDIParameterId + kMIDIParameterCount - 1;

// Every class's parameters: the rack's, the MIDI controllers, and the bypass.
constexpr Steinberg::int32 kParameterCount = kRackParameterCount + kMIDIParameterCount + 1;

// The program-change parameter of a unit with factory presets, past every MIDI
// id (the render path passes it to neither the rack nor MIDI). The SDK's
// program list gives its parameter the list's own id, so the list has it too.
constexpr Steinberg::Vst::ParamID kProgramParameterId = 4000;

// The bypass parameter (kIsBypass), past the program's.
constexpr Steinberg::Vst::ParamID kBypassParameterId = 4001;

constexpr bool isRackParameterId (Steinberg::Vst::ParamID id)
{
	return id >= kFirstRackParameterId && id < kFirstRackParameterId + kRackParameterCount;
}

constexpr bool isMIDIParameterId (Steinberg::Vst::ParamID id)
{
	return id >= kFirstMIDIParameterId && id <= kLastMIDIParameterId;
}

/** Index of a MIDI-controller parameter: channel * 130 + controller. */
constexpr Steinberg::int32 midiParameterIndex (Steinberg::int32 channel, Steinberg::int32 controller)
{
	return channel * kMIDIControllersPerChannel + controller;
}

constexpr Steinberg::Vst::ParamID midiParameterId (Steinberg::int32 channel, Steinberg::int32 controller)
{
	return static_cast<Steinberg::Vst::ParamID> (kFirstMIDIParameterId + midiParameterIndex (channel, controller));
}

constexpr Steinberg::int32 midiChannelOf (Steinberg::Vst::ParamID id)
{
	return static_cast<Steinberg::int32> (id - kFirstMIDIParameterId) / kMIDIControllersPerChannel;
}

constexpr Steinberg::int32 midiControllerOf (Steinberg::Vst::ParamID id)
{
	return static_cast<Steinberg::int32> (id - kFirstMIDIParameterId) % kMIDIControllersPerChannel;
}

} // namespace tavok
