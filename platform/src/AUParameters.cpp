/*
 * Keeps a list of addressed parameters and tells others when a value changes. A change made with
 * an event type goes to the tree's automation observers, while one made with an originator token
 * goes to its hostValueSetter; neither route triggers the other. observerMutex guards the observer
 * list but not the parameter list, so add parameters before other threads look them up.
 */
#include "OstrelPlatform/AudioToolbox/AUParameters.h"

namespace platform {

AUParameter::AUParameter (AUParameterTree* tree, AUParameterAddress address, std::string name, AUValue min,
                          AUValue max, AUValue value)
: tree (tree), parameterAddress (address), name (std::move (name)), minimum (min), maximum (max), current (value)
{
}

void AUParameter::setValue (AUValue value, AUParameterAutomationEventType eventType)
{
	setValue (value);
	const AUParameterAutomationEvent event {0, parameterAddress, value, eventType, 0};
	// The value is stored first, so an observer reading the parameter sees the new one. The event
	// lives on this stack frame; an observer that needs it later has to copy it.
	tree->notifyAutomationObservers (&event, 1);
}

void AUParameter::setValue (AUValue value, AUParameterObserverToken originator)
{
	setValue (value);
	if (tree->hostValueSetter)
		tree->hostValueSetter (parameterAddress, value, originator);
}

const char* AUParameter::className () const
{
	return "AUParameter";
}

AUParameterTree::AUParameterTree () = default;

StrongRef<AUParameterTree> AUParameterTree::tree ()
{
	return StrongRef<AUParameterTree>::adopt (new AUParameterTree);
}

AUParameter* AUParameterTree::addParameter (AUParameterAddress address, std::string name, AUValue min, AUValue max,
                                            AUValue value)
{
	parameters.push_back (StrongRef<AUParameter>::adopt (new AUParameter (this, address, std::move (name), min, max, value)));
	return parameters.back ().get ();
}

// Linear search; if two parameters share an address, the one added first is found.
AUParameter* AUParameterTree::parameterWithAddress (AUParameterAddress address) const
{
	for (const auto& parameter : parameters)
		if (parameter->address () == address)
			return parameter.get ();
	return nullptr;
}

AUParameterObserverToken AUParameterTree::tokenByAddingParameterAutomationObserver (AUParameterAutomationObserver observer)
{
	std::lock_guard<std::mutex> lock (observerMutex);
	auto token = reinterpret_cast<AUParameterObserverToken> (nextToken++);
	observers.push_back ({token, std::move (observer)});
	return token;
}

void AUParameterTree::removeParameterObserver (AUParameterObserverToken token)
{
	// Declared before the lock, hence destroyed after it: what the observer captured is released
	// with the mutex free.
	AUParameterAutomationObserver removed;
	std::lock_guard<std::mutex> lock (observerMutex);
	for (auto it = observers.begin (); it != observers.end (); ++it)
	{
		if (it->token == token)
		{
			removed = std::move (it->observer);
			observers.erase (it);
			return;
		}
	}
}

void AUParameterTree::notifyAutomationObservers (const AUParameterAutomationEvent* events, NSInteger count)
{
	if (!events || count <= 0)
		return;
	// Calling from a copy, with the mutex free, lets an observer add or remove observers without
	// deadlock. One removed during the round may still be called once more.
	std::vector<AUParameterAutomationObserver> current;
	{
		std::lock_guard<std::mutex> lock (observerMutex);
		for (const auto& registration : observers)
			current.push_back (registration.observer);
	}
	for (const auto& observer : current)
		(*observer) (count, events);
}

const char* AUParameterTree::className () const
{
	return "AUParameterTree";
}

} // namespace platform
