// Keeps a processor alive for the whole of a host call that may turn the
// main run loop (a wait for the unit on the main thread): what the loop runs
// meanwhile may drop every other reference (the host closing the project
// from a task of its own, then an instantiation ending without a unit).
// The call then ends in a live object, and the last release comes as it
// returns.
#pragma once

namespace tavok {

template <typename Counted>
class HostCallScope
{
public:
	explicit HostCallScope (Counted* object) : object (object) { object->addRef (); }
	~HostCallScope () { object->release (); }
	HostCallScope (const HostCallScope&) = delete;
	HostCallScope& operator= (const HostCallScope&) = delete;

private:
	Counted* object;
};

} // namespace tavok
