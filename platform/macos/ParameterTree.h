// A system parameter tree seen as a platform one.
#pragma once

#include "Native.h"

namespace platform {

class ParameterTreeMirror
{
public:
	explicit ParameterTreeMirror (::AUParameterTree* native);
	~ParameterTreeMirror ();
	ParameterTreeMirror (const ParameterTreeMirror&) = delete;
	ParameterTreeMirror& operator= (const ParameterTreeMirror&) = delete;

	/** The platform tree, its values taken from the system's now. */
	AUParameterTree* refreshed () const;

private:
	::AUParameterTree* native;
	StrongRef<AUParameterTree> tree;
	::AUParameterObserverToken token = nullptr;
};

} // namespace platform
