/*
 * Wraps one plug-in instance and turns what it reports into plain records with UTF-8 text. The
 * constructor creates the component and asks that object for its processor and controller
 * interfaces; the processor is required, while the controller may be null. `initialized` is set
 * only by a successful initialize () and decides whether terminate () or the destructor ends the
 * component.
 */
#include "host/Plugin.h"

#include "host/Strings.h"

#include "pluginterfaces/vst/ivstunits.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

Plugin::Plugin (const Module& module, const ClassRecord& cls)
: comp (module.create<IComponent> (cls)), hostContext (owned (new HostContext))
{
	proc = FUnknownPtr<IAudioProcessor> (comp);
	ctrl = FUnknownPtr<IEditController> (comp);
	if (!proc)
		throw HostError ("class '" + cls.name + "' is not an audio processor");
}

Plugin::~Plugin ()
{
	// An explicit terminate () clears the flag, so the component is not ended a second time here.
	if (initialized)
		comp->terminate ();
}

void Plugin::initialize ()
{
	const tresult result = comp->initialize (hostContext);
	if (result != kResultOk)
		throw HostError ("initialize failed (result " + std::to_string (result) + ")");
	initialized = true;
}

void Plugin::terminate ()
{
	if (initialized)
		comp->terminate ();
	initialized = false;
}

std::vector<BusRecord> Plugin::buses (MediaType type, BusDirection dir) const
{
	std::vector<BusRecord> records;
	const int32 count = comp->getBusCount (type, dir);
	for (int32 i = 0; i < count; ++i)
	{
		BusInfo info {};
		// A bus that fails to report is left out, so a record's position can differ from its bus
		// index: if bus 0 of 2 fails, bus 1 becomes records[0].
		if (comp->getBusInfo (type, dir, i, info) != kResultOk)
			continue;
		records.push_back ({toUTF8 (info.name), info.channelCount, info.busType, info.flags});
	}
	return records;
}

std::vector<ParameterRecord> Plugin::parameters () const
{
	std::vector<ParameterRecord> records;
	// A component without the controller interface gives an empty list, not an error.
	if (!ctrl)
		return records;
	const int32 count = ctrl->getParameterCount ();
	records.reserve (static_cast<size_t> (count > 0 ? count : 0));
	for (int32 i = 0; i < count; ++i)
	{
		ParameterInfo info {};
		if (ctrl->getParameterInfo (i, info) != kResultOk)
			continue;
		records.push_back ({info.id, toUTF8 (info.title), toUTF8 (info.units), info.stepCount,
		                    info.defaultNormalizedValue, info.flags});
	}
	return records;
}

std::vector<ProgramListRecord> Plugin::programLists () const
{
	std::vector<ProgramListRecord> records;
	FUnknownPtr<IUnitInfo> units (ctrl);
	if (!units)
		return records;
	const int32 count = units->getProgramListCount ();
	for (int32 i = 0; i < count; ++i)
	{
		ProgramListInfo info {};
		if (units->getProgramListInfo (i, info) != kResultTrue)
			continue;
		ProgramListRecord record {info.id, toUTF8 (info.name), {}};
		for (int32 program = 0; program < info.programCount; ++program)
		{
			String128 name {};
			// A name that can't be read is kept as an empty string, so that a position in
			// `programs` still equals the program index.
			record.programs.push_back (units->getProgramName (info.id, program, name) == kResultTrue ? toUTF8 (name) : std::string ());
		}
		records.push_back (std::move (record));
	}
	return records;
}

std::string Plugin::parameterText (ParamID id, double valueNormalized) const
{
	String128 text {};
	// An empty result covers both a missing controller and a failed conversion.
	if (!ctrl || ctrl->getParamStringByValue (id, valueNormalized, text) != kResultOk)
		return {};
	return toUTF8 (text);
}

} // namespace host
