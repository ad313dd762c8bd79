// The host application object handed to initialize.
#pragma once

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <atomic>

namespace host {

/** Answers IHostApplication with the host's name; creates no objects for the
    plug-in (this plug-in asks for none). Counted; the creator holds one reference. */
class HostContext : public Steinberg::Vst::IHostApplication
{
public:
	HostContext () = default;
	virtual ~HostContext () = default;

	Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) SMTG_OVERRIDE;
	Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid,
	                                              void** obj) SMTG_OVERRIDE;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API addRef () SMTG_OVERRIDE;
	Steinberg::uint32 PLUGIN_API release () SMTG_OVERRIDE;

private:
	std::atomic<Steinberg::uint32> refCount {1};
};

} // namespace host
