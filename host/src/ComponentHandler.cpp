/*
 * Records what an edit controller reports to its host, with the calling thread and whether that
 * thread was inside a NoCallBack scope. The edit and restart callbacks go through record, which
 * appends under a mutex, while edits and gestures hand out copies that stay valid as other threads
 * report. A restart can also read all parameters back from a controller set beforehand.
 */
#include "host/ComponentHandler.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// A depth rather than a flag, so that an inner NoCallBack ending leaves the outer one in force. It
// is per thread, so one thread's scope does not mark another's edits.
thread_local int noCallBackDepth = 0;
}

NoCallBack::NoCallBack ()
{
	++noCallBackDepth;
}

NoCallBack::~NoCallBack ()
{
	--noCallBackDepth;
}

void ComponentHandler::record (Edit::Kind kind, ParamID id, double value)
{
	std::lock_guard<std::mutex> lock (mutex);
	recorded.push_back ({kind, id, value, std::this_thread::get_id (), noCallBackDepth > 0});
}

std::vector<Edit> ComponentHandler::edits () const
{
	std::lock_guard<std::mutex> lock (mutex);
	return recorded;
}

std::vector<Edit> ComponentHandler::gestures () const
{
	std::vector<Edit> found;
	// edits() returns a copy, so the mutex is already free while filtering.
	for (const Edit& edit : edits ())
		if (edit.kind != Edit::restart)
			found.push_back (edit);
	return found;
}

void ComponentHandler::rereadOnRestart (IEditController* controller)
{
	reread = controller;
}

void ComponentHandler::clear ()
{
	std::lock_guard<std::mutex> lock (mutex);
	recorded.clear ();
}

tresult PLUGIN_API ComponentHandler::beginEdit (ParamID id)
{
	record (Edit::begin, id, 0);
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (ParamID id, ParamValue valueNormalized)
{
	record (Edit::perform, id, valueNormalized);
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (ParamID id)
{
	record (Edit::end, id, 0);
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
	record (Edit::restart, 0, flags);
	// record has released the mutex by now, so a controller that reports an edit from within these
	// calls does not deadlock. The values read are discarded.
	if (IEditController* controller = reread.load (); controller && (flags & kParamValuesChanged))
	{
		const int32 count = controller->getParameterCount ();
		for (int32 i = 0; i < count; ++i)
		{
			ParameterInfo info {};
			if (controller->getParameterInfo (i, info) == kResultTrue)
				controller->getParamNormalized (info.id);
		}
	}
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (iid, obj, FUnknown::iid, IComponentHandler)
	QUERY_INTERFACE (iid, obj, IComponentHandler::iid, IComponentHandler)
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef ()
{
	return ++refCount;
}

uint32 PLUGIN_API ComponentHandler::release ()
{
	// Kept in a local because no member may be read after the delete.
	const uint32 left = --refCount;
	if (left == 0)
		delete this;
	return left;
}

} // namespace host
