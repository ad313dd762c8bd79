// Parameter-change queues with fixed capacity: filling them never allocates.
#pragma once

#include "host/HostObject.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <vector>

namespace host {

// Holds the points of one parameter. Callers are told of `count` points, not of the size of
// `points`, so a queue can be emptied and refilled without giving up its storage.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
	explicit ParamValueQueue (Steinberg::int32 capacity = 64);
	virtual ~ParamValueQueue () = default;

	void reset (Steinberg::Vst::ParamID id);

	Steinberg::Vst::ParamID PLUGIN_API getParameterId () SMTG_OVERRIDE { return parameterId; }
	Steinberg::int32 PLUGIN_API getPointCount () SMTG_OVERRIDE { return count; }
	Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
	                                        Steinberg::Vst::ParamValue& value) SMTG_OVERRIDE;
	/** Appends a point; kResultFalse once the queue is full. */
	Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
	                                        Steinberg::int32& index) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	// No delete happens on this path: the queue lives as long as its holder keeps it, such as the
	// unique_ptr in ParameterChanges.
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	struct Point
	{
		Steinberg::int32 offset;
		Steinberg::Vst::ParamValue value;
	};
	std::vector<Point> points;
	Steinberg::int32 count = 0;
	Steinberg::Vst::ParamID parameterId = 0;
	HostOwnedRefCount refs;
};

// A pool of queues of which `count` are in use. Plug-ins get raw pointers to them, while ownership
// stays here.
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
	// The defaults allow 64 parameters of 64 points each, 4096 points in all.
	explicit ParameterChanges (Steinberg::int32 maxParameters = 64, Steinberg::int32 pointsPerParameter = 64);
	virtual ~ParameterChanges () = default;

	// Resets the number in use only. The queue objects stay in `queues` with their old id and
	// points, so a slot needs a reset before it serves another parameter.
	void clear () { count = 0; }
	/** Adds one point to the queue of `id`, creating it; false when full. */
	bool add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);

	Steinberg::int32 PLUGIN_API getParameterCount () SMTG_OVERRIDE { return count; }
	Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) SMTG_OVERRIDE;
	Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
	                                                               Steinberg::int32& index) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE { return refs.add (); }
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE { return refs.remove (); }

private:
	// The unique_ptr keeps each queue at a fixed address, so a pointer handed to a plug-in holds
	// even if the vector moves its elements.
	std::vector<std::unique_ptr<ParamValueQueue>> queues;
	Steinberg::int32 count = 0;
	HostOwnedRefCount refs;
};

} // namespace host
