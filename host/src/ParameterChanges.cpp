/*
 * Carries parameter changes for one processing block in storage set aside up front.
 * ParameterChanges builds its pool of queues in the constructor and hands out one per parameter
 * id; each ParamValueQueue then takes points up to its fixed capacity. A `count` on both levels
 * marks the part in use, so slots are reused rather than freed and filling them allocates no
 * memory.
 */
#include "host/ParameterChanges.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValueQueue::ParamValueQueue (int32 capacity) : points (static_cast<size_t> (capacity > 0 ? capacity : 0)) {}

void ParamValueQueue::reset (ParamID id)
{
	parameterId = id;
	// Old points stay in memory but are out of reach, since getPoint () checks the index against
	// `count`.
	count = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
	if (index < 0 || index >= count)
		return kInvalidArgument;
	sampleOffset = points[static_cast<size_t> (index)].offset;
	value = points[static_cast<size_t> (index)].value;
	return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
	// A full queue refuses the new point and leaves `index` alone. Accepted points keep the order
	// of the calls; they are not sorted by offset.
	if (count >= static_cast<int32> (points.size ()))
		return kResultFalse;
	points[static_cast<size_t> (count)] = {sampleOffset, value};
	index = count++;
	return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (iid, obj, FUnknown::iid, IParamValueQueue)
	QUERY_INTERFACE (iid, obj, IParamValueQueue::iid, IParamValueQueue)
	*obj = nullptr;
	return kNoInterface;
}

ParameterChanges::ParameterChanges (int32 maxParameters, int32 pointsPerParameter)
{
	queues.reserve (static_cast<size_t> (maxParameters > 0 ? maxParameters : 0));
	for (int32 i = 0; i < maxParameters; ++i)
		queues.push_back (std::make_unique<ParamValueQueue> (pointsPerParameter));
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
	if (index < 0 || index >= count)
		return nullptr;
	return queues[static_cast<size_t> (index)].get ();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
	// A second call with the same id gets the queue it already has, so one parameter's points stay
	// together.
	for (int32 i = 0; i < count; ++i)
	{
		if (queues[static_cast<size_t> (i)]->getParameterId () == id)
		{
			index = i;
			return queues[static_cast<size_t> (i)].get ();
		}
	}
	if (count >= static_cast<int32> (queues.size ()))
		return nullptr;
	index = count;
	// The slot may still hold another id's points, so it is reset before `count` makes it visible.
	// With two queues, a third distinct id has already got nullptr above.
	queues[static_cast<size_t> (count)]->reset (id);
	return queues[static_cast<size_t> (count++)].get ();
}

bool ParameterChanges::add (ParamID id, int32 sampleOffset, ParamValue value)
{
	int32 index = 0;
	IParamValueQueue* queue = addParameterData (id, index);
	int32 pointIndex = 0;
	return queue && queue->addPoint (sampleOffset, value, pointIndex) == kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (iid, obj, FUnknown::iid, IParameterChanges)
	QUERY_INTERFACE (iid, obj, IParameterChanges::iid, IParameterChanges)
	*obj = nullptr;
	return kNoInterface;
}

} // namespace host
