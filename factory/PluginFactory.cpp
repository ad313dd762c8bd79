// The module's front door: the one class factory and its four classes.
#include "audiounit/BridgeMutex.h"
#include "audiounit/ClassPresets.h"
#include "processor/UnitPresence.h"
#include "factory/ClassIDs.h"
#include "processor/LogLines.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/PendingTimer.h"
#include "processor/SelfReference.h"

#include "public.sdk/source/main/pluginfactory.h"

#include "OstrelPlatform/Foundation/NSLog.h"
#include "OstrelPlatform/Runtime.h"

#include <chrono>
#include <thread>

using namespace Steinberg;
using tavok::OstrelVST3BridgeProcessor;

namespace {

constexpr const char* kVendor = "tavok";
constexpr const char* kVendorURL = "https://ostrel.example.org";
constexpr const char* kVendorEmail = "mailto:support@ostrel.example.org";
// The SDK's category string for audio processors, by which hosts pick them out of a factory.
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kVersion = "0.80.0.1";
constexpr const char* kSDKVersion = "VST 3.7.2";
constexpr const char* kInstrumentSubCategories = "Instrument|Synth";
constexpr const char* kEffectSubCategories = "Fx|Generator";

// The id is copied into the returned record, so the local tuid need not outlive the call.
PClassInfo2 classInfo (const FUID& cid, const char* name, const char* subCategories)
{
	TUID tuid;
	cid.toTUID (tuid);
	return PClassInfo2 (tuid, PClassInfo::kManyInstances, kCategory, name, 0, subCategories,
	                    "", kVersion, kSDKVersion);
}

} // namespace

bool InitModule ()
{
	std::lock_guard<std::mutex> lock (tavok::bridgeMutex);
	tavok::UnitPresence::renewWaitBudget (lock);
	return true;
}

// Work the platform still holds for this module (main-queue tasks) runs code
// of the module: it ends before the module is unloaded. A completion of the
// system's still on its way (a unit, its view controller) may take any time,
// or never come (an extension that hangs): the host's unload does not wait
// for it, and the module stays loaded for it instead.
bool DeinitModule ()
{
	// A completion that is merely running late (the view controller of a
	// unit that just came) has a moment to end.
	// A timer still pending (an instance that stayed alive past the host's
	// unload) would fire into the module: it stays loaded for it too.
	const auto grace = std::chrono::steady_clock::now () + std::chrono::milliseconds (50);
	auto outstanding = [] { return tavok::SelfReference::outstanding () > 0 || tavok::PendingTimer::outstanding () > 0; };
	while (outstanding () && std::chrono::steady_clock::now () < grace)
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	{
		std::lock_guard<std::mutex> lock (tavok::bridgeMutex);
		tavok::forgetClassFactoryPresets ();
	}
	if (tavok::SelfReference::outstanding () > 0)
		platform::NSLog (tavok::logline::kUnloadedWithUnitsOnTheirWay, tavok::SelfReference::outstanding ());
	if (tavok::PendingTimer::outstanding () > 0)
		platform::NSLog (tavok::logline::kUnloadedWithTimersPending, tavok::PendingTimer::outstanding ());
	if (outstanding ())
	{
		platform::keepImageLoaded (reinterpret_cast<const void*> (&DeinitModule));
		return true;
	}
	platform::quiesce (std::chrono::seconds (5));
	return true;
}

// Every successful call gives the caller one reference: a new factory's initial one, or one added
// to the existing factory. The SDK's factory clears gPluginFactory when destroyed, so a call after
// the last release builds another.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory ()
{
	if (gPluginFactory)
	{
		gPluginFactory->addRef ();
		return gPluginFactory;
	}

	static const PFactoryInfo factoryInfo (kVendor, kVendorURL, kVendorEmail, PFactoryInfo::kUnicode);
	// Failed allocation gives null, which the host can check, instead of an exception crossing the
	// C interface.
	auto* factory = new (std::nothrow) CPluginFactory (factoryInfo);
	if (!factory)
		return nullptr;
	gPluginFactory = factory;

	static const PClassInfo2 instrument =
	    classInfo (tavok::kOstrelClassID, "Ostrel", kInstrumentSubCategories);
	static const PClassInfo2 effect =
	    classInfo (tavok::kOstrelFXClassID, "Ostrel FX", kEffectSubCategories);
	static const PClassInfo2 instrument16 =
	    classInfo (tavok::kOstrel16chClassID, "Ostrel 16ch", kInstrumentSubCategories);
	static const PClassInfo2 effect16 =
	    classInfo (tavok::kOstrelFX16chClassID, "Ostrel FX 16ch", kEffectSubCategories);

	// Registration order sets the index hosts enumerate by, from 0 for the instrument to 3 for the
	// 16-channel effect. Each record must stay with its matching create function: the id selects
	// the flags the processor is built with.
	factory->registerClass (&instrument, OstrelVST3BridgeProcessor::createInstance);
	factory->registerClass (&effect, OstrelVST3BridgeProcessor::createInstanceFX);
	factory->registerClass (&instrument16, OstrelVST3BridgeProcessor::createInstance16);
	factory->registerClass (&effect16, OstrelVST3BridgeProcessor::createInstanceFX16);
	return factory;
}
