// One plug-in instance as a host holds it: the component and the interfaces
// a single-component plug-in answers on the same object.
#pragma once

#include "host/HostContext.h"
#include "host/Module.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <vector>

namespace host {

struct BusRecord
{
	std::string name;
	Steinberg::int32 channelCount = 0;
	Steinberg::int32 busType = 0;
	Steinberg::uint32 flags = 0;
};

struct ParameterRecord
{
	Steinberg::Vst::ParamID id = 0;
	std::string title;
	std::string units;
	Steinberg::int32 stepCount = 0;
	double defaultNormalizedValue = 0;
	Steinberg::int32 flags = 0;
};

struct ProgramListRecord
{
	Steinberg::Vst::ProgramListID id = 0;
	std::string name;
	std::vector<std::string> programs;
};

class Plugin
{
public:
	/** Creates an instance of `cls`; does not initialize it. Throws HostError. */
	Plugin (const Module& module, const ClassRecord& cls);
	/** Terminates the instance if it was initialized here, then releases it. */
	~Plugin ();
	Plugin (const Plugin&) = delete;
	Plugin& operator= (const Plugin&) = delete;

	/** initialize with this host's context. Throws HostError when refused. */
	void initialize ();
	void terminate ();

	Steinberg::Vst::IComponent* component () const { return comp; }
	Steinberg::Vst::IAudioProcessor* processor () const { return proc; }
	Steinberg::Vst::IEditController* controller () const { return ctrl; }
	HostContext* context () const { return hostContext; }

	std::vector<BusRecord> buses (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) const;
	std::vector<ParameterRecord> parameters () const;
	/** The controller's program lists (IUnitInfo); none when it has no units. */
	std::vector<ProgramListRecord> programLists () const;
	/** The controller's text for a normalized value. */
	std::string parameterText (Steinberg::Vst::ParamID id, double valueNormalized) const;

private:
	Steinberg::IPtr<Steinberg::Vst::IComponent> comp;
	Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> proc;
	Steinberg::IPtr<Steinberg::Vst::IEditController> ctrl;
	Steinberg::IPtr<HostContext> hostContext;
	bool initialized = false;
};

} // namespace host
