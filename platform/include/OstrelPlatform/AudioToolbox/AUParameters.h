// Parameters and their automation observers, as AudioToolbox's AUParameterTree.
#pragma once

#include "OstrelPlatform/AudioToolbox/CoreAudioTypes.h"
#include "OstrelPlatform/Foundation/Block.h"
#include "OstrelPlatform/Foundation/NSObject.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/** Called with a batch of automation events, on whatever thread the unit emits them. */
using AUParameterAutomationObserver =
    StrongRef<Block<void (NSInteger numberEvents, const AUParameterAutomationEvent* events)>>;
using AUParameterObserverToken = void*;

class AUParameterTree;

class OSTREL_PLATFORM_API AUParameter : public NSObject
{
public:
	AUParameterAddress address () const { return parameterAddress; }
	const std::string& identifier () const { return name; }
	AUValue minValue () const { return minimum; }
	AUValue maxValue () const { return maximum; }
	/** Safe from any thread, the render thread included. */
	AUValue value () const { return current.load (std::memory_order_relaxed); }
	/** Sets the value without telling anyone (as the unit's render does). */
	void setValue (AUValue value) { current.store (value, std::memory_order_relaxed); }
	/** Sets the value and tells the tree's automation observers with one event. */
	void setValue (AUValue value, AUParameterAutomationEventType eventType);
	/** As a host sets it outside rendering (setValue:originator:): the unit
	    takes it at once. Not from the render thread. */
	void setValue (AUValue value, AUParameterObserverToken originator);
	const char* className () const override;

private:
	friend class AUParameterTree;
	AUParameter (AUParameterTree* tree, AUParameterAddress address, std::string name, AUValue min,
	             AUValue max, AUValue value);

	AUParameterTree* tree;
	AUParameterAddress parameterAddress;
	std::string name;
	AUValue minimum;
	AUValue maximum;
	std::atomic<AUValue> current;
};

class OSTREL_PLATFORM_API AUParameterTree : public NSObject
{
public:
	static StrongRef<AUParameterTree> tree ();

	/** Adds a parameter; the tree keeps it. Not retained for the caller. */
	AUParameter* addParameter (AUParameterAddress address, std::string name, AUValue min, AUValue max,
	                           AUValue value);
	/** Null for an address the tree lacks. Not retained for the caller. */
	AUParameter* parameterWithAddress (AUParameterAddress address) const;
	const std::vector<StrongRef<AUParameter>>& allParameters () const { return parameters; }

	/** The observer stays registered until removed with the token. */
	AUParameterObserverToken tokenByAddingParameterAutomationObserver (AUParameterAutomationObserver observer);
	void removeParameterObserver (AUParameterObserverToken token);

	/** Tells every automation observer of a batch of events, in order. */
	void notifyAutomationObservers (const AUParameterAutomationEvent* events, NSInteger count);

	/** Where a host's setValue:originator: goes besides this tree (a tree
	    that mirrors the system's passes it on). Set once, before use. */
	using HostValueSetter = std::function<void (AUParameterAddress address, AUValue value, AUParameterObserverToken originator)>;
	void setHostValueSetter (HostValueSetter setter) { hostValueSetter = std::move (setter); }

	const char* className () const override;

private:
	AUParameterTree ();

	friend class AUParameter;
	std::vector<StrongRef<AUParameter>> parameters;
	HostValueSetter hostValueSetter;
	mutable std::mutex observerMutex;
	struct Registration
	{
		AUParameterObserverToken token;
		AUParameterAutomationObserver observer;
	};
	std::vector<Registration> observers;
	uintptr_t nextToken = 1;
};

} // namespace platform
