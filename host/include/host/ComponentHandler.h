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
	/** Made from inside a host call that must not be called back (see NoCallBack). */
	bool nested = false;
};

/** While one lives on a thread, that thread is inside a call into the
    plug-in during which the plug-in must not call the host back
    (getParamNormalized, setParamNormalized, the converters); handler
    calls made then are recorded as nested. */
class NoCallBack
{
public:
	NoCallBack ();
	~NoCallBack ();
	NoCallBack (const NoCallBack&) = delete;
	NoCallBack& operator= (const NoCallBack&) = delete;
};

class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
	ComponentHandler () = default;
	virtual ~ComponentHandler () = default;

	std::vector<Edit> edits () const;
	/** The edits without the restarts. */
	std::vector<Edit> gestures () const;
	void clear ();

	/** Reads every parameter of `controller` back on kParamValuesChanged, from
	    inside restartComponent, as hosts do (Ardour); null stops it. Not owned. */
	void rereadOnRestart (Steinberg::Vst::IEditController* controller);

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
	std::atomic<Steinberg::Vst::IEditController*> reread {nullptr};
	std::atomic<Steinberg::uint32> refCount {1};
};

} // namespace host
