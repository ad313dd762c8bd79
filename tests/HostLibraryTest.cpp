// The host library's own objects: what the plug-in tests lean on must hold.
#include "host/EventList.h"
#include "host/MemoryStream.h"
#include "host/Notes.h"
#include "host/ParameterChanges.h"

#include "public.sdk/source/vst/vsteventshelper.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST (HostLibrary, MemoryStreamReadsWritesAndSeeks)
{
	host::MemoryStream stream;
	char text[] = "abcdef";
	int32 written = 0;
	ASSERT_EQ (stream.write (text, 6, &written), kResultOk);
	EXPECT_EQ (written, 6);
	int64 pos = -1;
	EXPECT_EQ (stream.seek (2, IBStream::kIBSeekSet, &pos), kResultOk);
	EXPECT_EQ (pos, 2);
	char out[8] = {};
	int32 read = 0;
	// Asks for 8 bytes at position 2 of 6: four are left, and the short read still counts as
	// success. The zeroed buffer ends the text.
	EXPECT_EQ (stream.read (out, 8, &read), kResultOk);
	EXPECT_EQ (read, 4);
	EXPECT_STREQ (out, "cdef");
	// Refused: a position before the start, then a seek mode that doesn't exist. Seeking -2 from
	// the end is fine and lands on 6 - 2 = 4.
	EXPECT_EQ (stream.seek (-1, IBStream::kIBSeekSet, nullptr), kInvalidArgument);
	EXPECT_EQ (stream.seek (0, 9, nullptr), kInvalidArgument);
	EXPECT_EQ (stream.seek (-2, IBStream::kIBSeekEnd, &pos), kResultOk);
	EXPECT_EQ (pos, 4);

	// A host whose read past the end fails, with the bytes it had.
	stream.setShortReadFails (true);
	// From position 4 two bytes remain. They are still delivered and counted, but the result is
	// now kResultFalse.
	EXPECT_EQ (stream.read (out, 8, &read), kResultFalse);
	EXPECT_EQ (read, 2);
	EXPECT_EQ (stream.read (nullptr, 4, &read), kInvalidArgument);
}

TEST (HostLibrary, FixedCapacityListsRefuseWhenFull)
{
	host::EventList events (2);
	Event e {};
	host::noteOffEvent (e, 1, 64);
	EXPECT_EQ (e.type, Event::kNoteOffEvent);
	EXPECT_EQ (e.noteOff.pitch, 64);
	EXPECT_EQ (events.addEvent (e), kResultOk);
	EXPECT_EQ (events.addEvent (e), kResultOk);
	// The third event exceeds the capacity of 2. It is refused and the count stays at 2, so index
	// 2 is out of range below.
	EXPECT_EQ (events.addEvent (e), kResultFalse);
	EXPECT_EQ (events.getEventCount (), 2);
	EXPECT_EQ (events.getEvent (2, e), kInvalidArgument);

	// Two queues of two points each. Parameter 5 fills the first and 6 opens the second; 7 is
	// refused although 6's queue has a free point, because a queue serves one parameter.
	host::ParameterChanges changes (2, 2);
	EXPECT_TRUE (changes.add (5, 0, 0.1));
	EXPECT_TRUE (changes.add (5, 10, 0.2));
	EXPECT_FALSE (changes.add (5, 20, 0.3)) << "queue full";
	EXPECT_TRUE (changes.add (6, 0, 0.4));
	EXPECT_FALSE (changes.add (7, 0, 0.5)) << "no queue left";
	ASSERT_EQ (changes.getParameterCount (), 2);
	IParamValueQueue* queue = changes.getParameterData (0);
	ASSERT_NE (queue, nullptr);
	EXPECT_EQ (queue->getParameterId (), 5u);
	int32 offset = 0;
	ParamValue value = 0;
	EXPECT_EQ (queue->getPoint (1, offset, value), kResultOk);
	EXPECT_EQ (offset, 10);
	EXPECT_EQ (value, 0.2);
	// Past the last queue the answer is null.
	EXPECT_EQ (changes.getParameterData (2), nullptr);
}
