/*
 * Carries the bypass and the track's name to the unit, and the unit's MPE support towards the
 * host. Bypass changes and names reach the unit in main-queue work that reads the current value
 * under bridgeMutex when it runs, so repeated or late runs settle on the latest.
 */
#include "processor/UnitAttributes.h"

#include "audiounit/BridgeMutex.h"
#include "processor/OstrelVST3BridgeProcessor.h"
#include "processor/ProcessorLink.h"

namespace tavok {

UnitAttributes::~UnitAttributes ()
{
	if (bypassSource)
		platform::dispatch_source_cancel (bypassSource.get ());
}

void UnitAttributes::listen ()
{
	if (bypassSource)
		return;
	bypassSource = processor.makeMainQueueSource ([] (OstrelVST3BridgeProcessor& owner) { owner.attributes.tellUnitOfBypass (); });
	processor.renderBridge.bypass ().tellUnitThrough (bypassSource.get ());
}

void UnitAttributes::tellBypass (platform::AUAudioUnit* unit)
{
	if (processor.renderBridge.bypass ().unitShouldBypass ())
		unit->setShouldBypassEffect (true);
}

void UnitAttributes::tellUnitOfBypass ()
{
	std::lock_guard<std::mutex> lock (bridgeMutex);
	const bool bypass = processor.renderBridge.bypass ().unitShouldBypass ();
	if (platform::AUAudioUnit* unit = processor.presence.unit (); unit && unit->shouldBypassEffect () != bypass)
		unit->setShouldBypassEffect (bypass);
}

void UnitAttributes::noteMPE (platform::AUAudioUnit* unit)
{
	const bool mpe = unit->supportsMPE ();
	// Each side stores its own flag before reading the other's: when a unit's arrival crosses the
	// host's question, either the host gets the new answer or it is told of the change.
	if (unitDeclaresMPE.exchange (mpe) != mpe && hostAskedNoteExpressions.load ())
	{
		processor.hostOutbox.postNoteExpressionChanged ();
		processor.deliverFromMainQueue ();
	}
}

bool UnitAttributes::noteExpressionsOffered ()
{
	hostAskedNoteExpressions = true;
	return unitDeclaresMPE.load ();
}

void UnitAttributes::trackNamed (std::string name)
{
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		contextName = std::move (name);
	}
	tellContextName ();
}

void UnitAttributes::tellContextName ()
{
	// The unit takes it on the main thread.
	std::shared_ptr<ProcessorLink> processorLink = processor.link;
	// The task holds the link, not the processor, and does nothing where acquire gives none.
	platform::dispatch_async (platform::dispatch_get_main_queue (), [processorLink] {
		if (OstrelVST3BridgeProcessor* owner = processorLink->acquire ())
		{
			owner->attributes.giveUnitContextName ();
			owner->release ();
		}
	});
}

void UnitAttributes::giveUnitContextName ()
{
	platform::StrongRef<platform::AUAudioUnit> unit;
	std::string name;
	{
		std::lock_guard<std::mutex> lock (bridgeMutex);
		unit = processor.presence.unitReference ();
		name = contextName;
	}
	// Called without the lock, so a unit that calls back into code taking bridgeMutex cannot
	// deadlock; the reference keeps it alive meanwhile.
	if (unit && unit->contextName () != name)
		unit->setContextName (std::move (name));
}

} // namespace tavok
