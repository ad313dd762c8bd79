// The host's side of parameter edits: what the plug-in reports through
// beginEdit, performEdit and endEdit, recorded in order.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

struct Edit
{
	enum Kind { begin, perform, end, restart };
	Kind kind;
	Steinberg::Vst::ParamID id;
	double value;
	std::thread::id thread;
};

class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
	ComponentHandler () = default;
	virtual ~ComponentHandler () = default;

	std::vector<Edit> edits () const;
	void clear ();

	Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
	                                           Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE;

private:
	void record (Edit::Kind kind, Steinberg::Vst::ParamID id, double value);

	mutable std::mutex mutex;
	std::vector<Edit> recorded;
	std::atomic<Steinberg::uint32> refCount {1};
};

} // namespace host
