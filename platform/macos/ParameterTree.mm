// A unit's parameter tree: a platform tree with the system tree's
// parameters, whose values are read from the system's when the tree is
// asked for, and whose automation observers hear the system's events.
#include "ParameterTree.h"

namespace platform {

ParameterTreeMirror::ParameterTreeMirror (::AUParameterTree* native) : native (native), tree (AUParameterTree::tree ())
{
	for (::AUParameter* parameter in native.allParameters)
	{
		// A parameter without an identifier gives no string at all.
		const char* identifier = parameter.identifier.UTF8String;
		tree->addParameter (parameter.address, identifier ? identifier : "", parameter.minValue, parameter.maxValue, parameter.value);
	}
	// A value the host sets goes to the system's parameter, which the unit reads.
	__weak ::AUParameterTree* system = native;
	tree->setHostValueSetter ([system] (AUParameterAddress address, AUValue value, AUParameterObserverToken originator) {
		@autoreleasepool
		{
			[[system parameterWithAddress:address] setValue:value originator:originator];
		}
	});
	StrongRef<AUParameterTree> mirror = tree;
	token = [native tokenByAddingParameterAutomationObserver:^(NSInteger count, const ::AUParameterAutomationEvent* events) {
	  const auto* platformEvents = reinterpret_cast<const AUParameterAutomationEvent*> (events);
	  for (NSInteger i = 0; i < count; ++i)
		  if (AUParameter* parameter = mirror->parameterWithAddress (platformEvents[i].address))
			  parameter->setValue (platformEvents[i].value);
	  mirror->notifyAutomationObservers (platformEvents, count);
	}];
}

ParameterTreeMirror::~ParameterTreeMirror ()
{
	if (token)
		[native removeParameterObserver:token];
}

AUParameterTree* ParameterTreeMirror::refreshed () const
{
	for (::AUParameter* parameter in native.allParameters)
		if (AUParameter* mirrored = tree->parameterWithAddress (parameter.address))
			mirrored->setValue (parameter.value);
	return tree.get ();
}

} // namespace platform
