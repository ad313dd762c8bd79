// The components this process knows: registered in-process, or by the
// audio-unit extension libraries found in the extension folders.
#pragma once

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {

class ComponentRegistry
{
public:
	static ComponentRegistry& shared ();

	void add (AUAudioUnitFactory factory, const AudioComponentDescription& description, std::string name,
	          UInt32 version);
	/** A unit of the first component matching `description`: in-process
	    registrations first, then extensions (folders scanned again for
	    libraries not loaded yet). Null with an error when none matches. */
	StrongRef<AUAudioUnit> instantiate (const AudioComponentDescription& description, StrongRef<NSError>& error);

	/** The extension folders, in the order they are searched. */
	static std::vector<std::string> extensionFolders ();

private:
	struct Registration
	{
		AUAudioUnitFactory factory;
		AudioComponentDescription description;
		std::string name;
		UInt32 version;
		bool fromExtension;
	};

	bool find (const AudioComponentDescription& description, Registration& found);
	void loadExtensions ();

	std::mutex mutex;
	std::vector<Registration> registrations;
	std::set<std::string> loadedLibraries;
};

} // namespace platform
